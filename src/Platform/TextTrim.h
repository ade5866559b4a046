// Trimming by a named set of characters. QString::trimmed() also strips line breaks, which the naming
// and slate rules keep, so every rule names exactly what it trims.
#pragma once

#include <QString>

// text without the leading and trailing characters for which isTrimmed holds.
template <typename IsTrimmed>
QString trimmedBy(const QString& text, IsTrimmed isTrimmed)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isTrimmed(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Spaces and tabs only.
inline QString trimSpacesAndTabs(const QString& text)
{
    return trimmedBy(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}
