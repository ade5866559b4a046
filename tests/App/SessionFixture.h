// A capture session on a temporary settings store, folder, clock, Trash, sleep activity, sounds and
// free space, so that its rules run without touching the machine.
#pragma once

#include "App/CaptureSession.h"
#include "Platform/Settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<Settings>(dir.filePath("settings.ini"));
    }

    // The session is made on first use, so a test can store settings before it starts.
    CaptureSession& session()
    {
        if (!m_session) {
            m_session = std::make_unique<CaptureSession>(environment());
        }
        return *m_session;
    }

    virtual CaptureSession::Environment environment()
    {
        CaptureSession::Environment env;
        env.settings = store.get();
        env.clock = [this] { return clock; };
        env.moviesFolder = dir.filePath("Videos");
        // A folder of the test's own stands in for the Trash.
        env.moveToTrash = [this](const QString& path) -> std::optional<QString> {
            if (trashFails.contains(QFileInfo(path).fileName())) {
                return std::nullopt;
            }
            QDir().mkpath(trashFolder());
            const QString inTrash = QDir(trashFolder()).filePath(QFileInfo(path).fileName());
            if (!QFile::rename(path, inTrash)) {
                return std::nullopt;
            }
            trashed.append(path);
            return inTrash;
        };
        env.restoreFromTrash = [this](const QString& inTrash, const QString& original) {
            if (restoreFails.contains(QFileInfo(original).fileName()) || !QFile::rename(inTrash, original)) {
                return false;
            }
            trashed.removeOne(original);
            return true;
        };
        env.beginSleepActivity = [this](const QString& reason) -> std::shared_ptr<void> {
            sleepReason = reason;
            ++activeSleepActivities;
            return std::shared_ptr<void>(nullptr, [this](void*) { --activeSleepActivities; });
        };
        env.playSound = [this](RecordSound sound) { sounds.append(sound); };
        env.availableBytes = [this](const QString&) { return freeBytes; };
        env.fstabFile = fstab(); // the machine's own list is no business of these tests
        return env;
    }

    QString fstab() const { return dir.filePath("fstab"); }
    QString recordings() const { return dir.filePath("Takes"); }
    QString trashFolder() const { return dir.filePath("Trash"); }
    QString touch(const QString& name) const
    {
        QDir().mkpath(recordings());
        QFile file(QDir(recordings()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }

    // A closed or recording take with a numbered name, its file in the recordings folder.
    TakeRef numberedTake(const QString& scene, const QString& cut, const QString& camera, qint64 number,
                         double secondsAfterStart = 0)
    {
        NamingFields parts;
        parts.cameraName = camera;
        parts.scene = scene;
        parts.cut = cut;
        const QString clip = NamingFormat().compose(parts, number);
        auto take = std::make_shared<Take>(clip, camera, touch(clip + ".mov"), FrameRate{1000, 25000},
                                           start.addMSecs(qint64(secondsAfterStart * 1000)));
        take->counterKey = scene + "_" + cut + "_" + camera;
        take->takeNumber = number;
        take->namingParts = parts;
        return take;
    }
    TakeRef plainTake(const QString& camera, double secondsAfterStart)
    {
        return std::make_shared<Take>(camera + "_clip", camera, QDir(recordings()).filePath(camera + "_clip.mov"),
                                      FrameRate{1000, 25000}, start.addMSecs(qint64(secondsAfterStart * 1000)));
    }

    QTemporaryDir dir;
    std::unique_ptr<Settings> store;
    QDateTime start{QDate(2026, 12, 15), QTime(10, 0), QTimeZone::systemTimeZone()};
    QDateTime clock = start;
    QSet<QString> trashFails;   // file names that the Trash refuses
    QSet<QString> restoreFails; // file names that cannot come back out of the Trash
    QStringList trashed;        // the original paths of the files in the Trash now
    int activeSleepActivities = 0;
    QString sleepReason;
    QList<RecordSound> sounds;
    std::optional<qint64> freeBytes = qint64(500'000'000'000);

private:
    std::unique_ptr<CaptureSession> m_session;
};
