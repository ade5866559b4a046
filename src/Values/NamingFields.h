// The production naming of one camera: the fields the operator keeps per channel, from which the session
// composes clip names, and which a take keeps as they stood when its number was issued.
#pragma once

#include <QString>

struct NamingFields {
    QString cameraName;
    QString season;
    QString episode;
    QString scene;
    QString cut = QStringLiteral("001");
    QString fps;                   // the frame-rate label; in a name only while includeFpsInName is on
    bool includeFpsInName = false;
    bool includeTestInName = false; // TEST names instead of numbered ones
    qint64 testTakeCounter = 1;     // the number of the next TEST take

    // The frame-rate part a name composed of these fields carries: empty when it carries none.
    QString frameRatePart() const { return includeFpsInName ? fps : QString(); }

    // The same fields with rate as the name's frame-rate part (an empty rate: no frame-rate part).
    NamingFields withFrameRatePart(const QString& rate) const
    {
        NamingFields named = *this;
        named.fps = rate;
        named.includeFpsInName = !rate.isEmpty();
        return named;
    }

    friend bool operator==(const NamingFields&, const NamingFields&) = default;
};
