// Take groups recorded through a session of the test's own, for the take panel's views and controller.
#pragma once

#include "App/SessionFixture.h"
#include "EventLoop.h"

class TakePanelFixture : public SessionFixture {
protected:
    // Takes started together (half a second apart) and, unless open, closed again: one new group, newest first.
    // Each take lasts frames at 25 fps.
    TakeGroupRef record(const QList<TakeRef>& takes, int64_t frames = 250, bool open = false)
    {
        for (const TakeRef& take : takes) {
            clock = take->startedAt;
            session().takeStarted(take);
        }
        for (const TakeRef& take : takes) {
            take->setDurationFrames(frames);
            if (!open) {
                session().takeFinished(take);
            }
        }
        return session().takeGroups().first();
    }
    // Take number of scene 12, cut 3 on the cameras given, starting at minute.
    TakeGroupRef recordTake(int number, int minute = 0, const QStringList& cameras = {"A", "B"}, int64_t frames = 250,
                            bool open = false)
    {
        QList<TakeRef> takes;
        for (int i = 0; i < cameras.size(); ++i) {
            takes.append(numberedTake("12", "3", cameras[i], number, minute * 60.0 + i * 0.5));
            session().clipNaming().takeCounters()["12_3_" + cameras[i]] = number;
        }
        return record(takes, frames, open);
    }
    QString recorded(const QString& name) const { return QDir(recordings()).filePath(name); }
};
