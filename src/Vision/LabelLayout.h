// Lines rebuilt from single recognised words by their positions, the way a person reads a board: each
// label ("SCENE", "TAKE") is put together with its value, whether that stands right of it or below it,
// and labels misread by one character are read as the label they nearly are.
#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One word or line with its box in picture pixels, origin top-left (y grows downwards).
struct PlacedText {
    QString text;
    float confidence = 0.0f; // 0 to 1
    QRectF box;
    float weakest = 1.0f; // the confidence of its least sure character, 0 to 1
};

// The share of the smaller of two boxes that lies in both. Any thread.
double overlapOfSmaller(const QRectF& a, const QRectF& b);

// word without the characters other than letters and digits at its ends ("Take:" is "Take", "|SCENE"
// is "SCENE"). Any thread.
QString withoutSurroundingPunctuation(const QString& word);

// The label of labels that word reads as, or none: case is ignored and so is punctuation round the word
// ("Take:", "|SCENE"); a word within one edit (a letter wrong, missing or extra) of a label counts as
// that label, the nearest one when two are near. Two-letter labels take no missing or extra letter and
// no common short word ("TO" is no "TK"), or every short word would be a label. A word with a digit is
// a value, unless a colon follows it and its digits are the letters of a label they look like ("1K:" is
// "TK"). Any thread.
std::optional<QString> matchLabel(const QString& word, const QStringList& labels);

// A value with a leading "#" dropped; for a number, l, I, |, / read as 1, O as 0 and g as 9, but only
// when the rest of the value is digits ("l2" is 12, "lA" stays); in any other value only where they stand
// next to a digit ("l2A" is 12A, "AOO1" is A001, "lA" stays); a letter of one shape in both cases read
// twice, once in each ("Cc"), is that letter once. Any thread.
QString cleanValue(const QString& value, bool number);

// Which values labels take: numberLabels take whole numbers (after cleanValue), letterLabels one or two
// letters, every other label a value of letters and digits with at least one digit ("12A", "A001").
struct ValueKinds {
    QStringList numberLabels;
    QStringList letterLabels;
};

// Whether value (cleaned) fits label. Any thread.
bool fitsLabel(const QString& value, const QString& label, const ValueKinds& kinds);

// The words rebuilt into lines, top to bottom and left to right. A word that reads as one of labels is
// written as that label followed by its value: the nearest word right of it on the same line, else the
// nearest word below it within its column, of those that fit the label (fitsLabel); a word that is
// itself a label is no value, and a label without a value is left out (it would otherwise take the next
// line's text as its value). Words that are no label or value keep their lines. Any thread.
// walls are the rules of the board the words stand on (boxes in the words' pixels): a word on the other
// side of a rule from a label stands in another cell and is no value of it. A label's value is the
// word nearest it, not the nearest word that fits: where the word next to a label does not fit it, or
// another number stands beside it in its cell, or its least sure character is doubtful, the label has
// no value. unread are boxes of ink that no word was read from (in the words' pixels): a word with such
// ink between it and a label, or right after it, is not known to be the nearest word or the whole
// number, and is no value. dropped are boxes of words read too unsurely to keep. Ink of a value's height
// within a character's width of it on its line that did not make it into the value (a dropped word, a
// word read apart that is no label, unread ink) leaves the value unsure: a "1" beside a "0" read as an
// "O" is no take 1. A word right of a label that stands higher than it (middle and foot), towards a label
// above it, may be that row's value brought down by writing that slopes too steeply to level: the label
// takes no value; and a label whose nearest word below is another label's value takes none from further
// down. confirm, when given, is asked for each value about to be given (its cleaned text,
// its box in the words' pixels, its least sure character, and its label): a value it does not confirm
// is left out. A value with a doubtful character (less sure than kDoubtfulValueCharacter, but read) is
// given only where confirm, knowing it doubtful, confirms it; without confirm, never.
constexpr float kDoubtfulValueCharacter = 0.5f;
using ValueCheck = std::function<bool(const PlacedText& value, const QString& label)>;
QList<PlacedText> labelledLines(const std::vector<PlacedText>& words, const QStringList& labels,
                                const ValueKinds& kinds, const std::vector<QRect>& walls = {},
                                const std::vector<QRect>& unread = {}, const std::vector<QRect>& dropped = {},
                                const ValueCheck& confirm = {});
