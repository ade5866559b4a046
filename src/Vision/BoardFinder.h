// Finds a board held up in a camera picture (a clapperboard, a sign): the largest bright or dark
// quadrilateral with writing on it, straightened to a rectangle, its contrast evened out and scaled so
// that its writing has the size Tesseract reads best.
#pragma once

#include "Platform/PixelBuffer.h"
#include "Vision/TesseractImage.h"

#include <QRect>
#include <QTransform>

#include <optional>
#include <vector>

struct BoardPicture {
    GrayImage image;    // dark writing on a light ground, whatever the board's colours
    QTransform toFrame; // pixels of image to frame pixels (origin top-left); a perspective mapping
    double letterHeight = 0.0; // the usual height of its characters in image, pixels
    double groundShare = 0.0;  // the share of it in its ground colour: 1 for a plain board
    // The rules of the board (long straight lines across or down it, faded in image), as boxes in image
    // pixels: the walls of its cells.
    std::vector<QRect> rules;
};

// The writing of a board is scaled to about this height (pixels).
inline constexpr double kBoardLetterHeight = 32.0;

// The boards in region of frame (frame pixels, origin top-left) that hold writing, the plainest first,
// at most maxBoards. Empty when there is none. Any thread; uses no state of its own.
std::vector<BoardPicture> findBoards(const PixelBuffer& frame, const QRect& region, size_t maxBoards);

// Bright or dark writing in a small region (a camera's corner display) as dark print on a light
// ground, scaled so that its characters are about kBoardLetterHeight pixels high; none when the
// region holds no character-like shapes. Any thread.
std::optional<BoardPicture> displayTextPicture(const PixelBuffer& frame, const QRect& region);
