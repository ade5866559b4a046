// Where the words of a straightened board stand, found from its ink alone: a board is a form of ruled
// cells, and the page layout of the recogniser drops short words next to rules and big writing ("SC:"
// beside a rule, a lone "3"). Each box found can be read by itself.
#pragma once

#include "Vision/TesseractImage.h"

#include <QRect>

#include <vector>

// The boxes of the words (characters of similar height side by side) of board, dark writing on a light
// ground, whose characters are from minHeight to maxHeight pixels high, top to bottom; ruled lines,
// the board's edges and specks are left out, and so are shapes cut by the picture's edge. Any thread.
std::vector<QRect> findWordBoxes(const GrayImage& board, int minHeight, int maxHeight);

// A word's crop as the recogniser reads it best: scaled by factor (area averaging when smaller, cubic
// when larger), its ground stretched to white and its ink to black. The grey, grainy ground of a board
// round a lone "12" made it read as "LZ". Any thread.
GrayImage wordImage(const GrayImage& image, double factor);

// How many upright pieces of ink box of board holds, dark writing on a light ground: runs of columns
// with ink, parted by columns without, each reaching over a good part of the box's height (specks and
// dots are no pieces). Each character is at least one piece, unless characters touch: a reading with
// fewer characters than pieces left some ink unread ("7" over the ink of "17"). 0 when the box shows
// too little contrast to tell ink from ground. Any thread.
int inkPieces(const GrayImage& board, const QRect& box);

// How many columns of word's box on board, outside the columns from read.left() to read.right(), hold
// ink (as inkPieces tells ink from ground over the whole box): the ink of a word that a reading of part
// of it left out. 0 when the box shows too little contrast. Any thread.
int unreadInkColumns(const GrayImage& board, const QRect& word, const QRect& read);
