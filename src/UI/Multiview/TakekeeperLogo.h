// The application's logo as the waiting screen and the no-signal card draw it: the word mark "takekeeper"
// with the dashed-ring mark reaching into its end, and "by brightfold" below.
#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;

struct TakekeeperLogo {
    qreal wordSize = 34;        // pixels, thin rounded
    QColor wordColour = Qt::white;
    qreal markSize = 32;        // the ring's square
    qreal ringWidth = 1.8;
    qreal dashOn = 4.5;
    qreal dashOff = 3;
    qreal dotDiameter = 5;
    QPointF markOffset{-8, 2};  // drawn moved by this, without changing the row's layout
    qreal markOpacity = 1;
    qreal bylineSize = 9;
    qreal bylineSpacing = 2;    // extra letter spacing
    QColor bylineColour = QColor::fromRgbF(1, 1, 1, 0.28f);
    qreal lineSpacing = 8;      // between the word row and the byline

    static QColor accent(); // sRGB 231, 150, 122

    QSizeF size() const;
    // Paints the logo centred horizontally on centreX with its top at top.
    void paint(QPainter& painter, qreal centreX, qreal top) const;
};
