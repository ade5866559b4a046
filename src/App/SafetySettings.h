// The reading rules of the session's settings: switches that count as on when absent, the choices the
// settings window offers, and the dated-folder and shooting-day names. AppSettings applies them to the
// stored values.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

class Settings;

class SafetySettings {
public:
    // The date patterns a dated folder may use, the warning thresholds in GB and the short-take lengths
    // in seconds, as the settings window offers them.
    static const QStringList dateFormats;
    static constexpr std::array<int, 4> gbChoices = {20, 50, 100, 200};
    static constexpr std::array<int, 4> shortTakeChoices = {1, 3, 5, 10};

    // A switch that counts as on when absent or when it holds anything but a Boolean.
    static bool flag(const QString& key, const Settings& store);

    // The shooting-day label: prefix without "/" and ":", trimmed of spaces and tabs, made file-safe
    // (control characters and leading dots become "_") and cut so that the day number and the date
    // always fit beside it, then the day number with at least two digits when auto is on.
    static QString dayLabel(const QString& prefix, bool automatic, int number);
    // A dated folder's name: the date in format (en_US_POSIX, local time), joined to a non-empty label
    // by "_", the label after the date when after is on, before it otherwise. The label is made
    // file-safe and cut, never the date, so the name stays one plain entry of at most 255 bytes.
    static QString dateFolderName(const QString& format, const QString& label, bool after, const QDateTime& date);
    // The date as the shooting-day record keeps it ("yyyy-MM-dd", local time, Western digits).
    static QString dayRecordDate(const QDateTime& date);
};
