// The folders of a Takekeeper that a test starts: its home, settings, scenario and take folder under the
// test's temporary folder, and the environment that points the application at them.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace AppFolders {

// Lays out the folders, writes the scenario and settings that record into dir's "Takes" with no disk
// warning and no sleep prevention. False when a file cannot be written.
inline bool prepare(const QTemporaryDir& dir, const char* scenario)
{
    for (const char* folder : {"home", "config", "data", "runtime", "Takes"})
        QDir().mkpath(dir.filePath(folder));
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(dir.filePath("scenario.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(scenario) < 0)
        return false;
    file.close();
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    settings.setValue("takekeeper.outputFolder", dir.filePath("Takes"));
    settings.setValue("takekeeper.diskWarning", false);
    settings.setValue("takekeeper.preventSleep", false);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// The test's environment for the application on that X display, on the virtual card and those folders.
inline QProcessEnvironment environment(const QTemporaryDir& dir, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TAKEKEEPER_CARD_DRIVER");
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // In the POSIX locale (LANG unset) Qt writes a window's WM_NAME as Latin-1 text, where the tests find
    // windows by their Korean titles: the application runs in a UTF-8 locale whatever the test's is.
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("TAKEKEEPER_SETTINGS", dir.filePath("settings.ini"));
    env.insert("TAKEKEEPER_VIRTUAL_SCENARIO", dir.filePath("scenario.json"));
    return env;
}

} // namespace AppFolders
