// One quick-naming line ("37 14 3", "ep2 s37a t3") read into the naming fields it sets: the grammar of
// the one-line entry that the operator types to rename every camera, or the focused one, at once.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Each text field holds the value as typed after upper-casing: ASCII digits with at most one trailing
// capital A–Z, leading zeros kept ("037", "37A"). An absent field is one the line does not set; a parsed
// line sets at least one. take is the next take number, 1 … 9223372036854775807.
struct QuickNaming {
    std::optional<QString> season;
    std::optional<QString> episode;
    std::optional<QString> scene;
    std::optional<QString> cut;
    std::optional<qint64> take;

    bool operator==(const QuickNaming&) const = default;

    // The fields the line sets, or nothing when the line is refused. Positional lines give 1 to 5 numbers
    // (cut; scene cut; scene cut take; episode scene cut take; season episode scene cut take); labelled
    // lines give SE, EP/E, S, C and T pieces in any order, a later one replacing an earlier one. Pieces
    // are separated by space, tab, ",", "/", "_", "-", "." or "·"; the two kinds never mix.
    static std::optional<QuickNaming> parse(const QString& line);

private:
    // The (label, value) pairs that tile one labelled piece ("S37C5T2"), or nothing when they do not.
    static std::optional<QList<QPair<QString, QString>>> labeledPairs(const QString& piece);
    // A take value: ASCII digits within the signed 64-bit range, above 0 ("007" is 7).
    static std::optional<qint64> takeNumber(const QString& value);
};
