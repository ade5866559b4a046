// A session with virtual cameras for the window tests: stepped devices (frames only when a test asks),
// the session's machine stand-ins from the App fixture, and channels ready to be shown.
#pragma once

#include "App/SessionFixture.h"

#include "Capture/CaptureChannel.h"
#include "EventLoop.h"
#include "VirtualCardControl.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <thread>

class UiFixture : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        vcard_reset();
    }
    void TearDown() override
    {
        m_started.reset();
        vcard_reset();
    }

    CaptureSession::Environment uiEnvironment()
    {
        CaptureSession::Environment env = environment();
        // No recognition in window tests: the readers answer "nothing" at once.
        env.channelServices.scanSlate = [](PixelBufferRef, std::function<void(std::optional<SlateInfo>)> done) {
            std::thread([done] { done(std::nullopt); }).detach();
        };
        env.channelServices.scanCameraLetter = [](PixelBufferRef, std::function<void(std::optional<QString>)> done) {
            std::thread([done] { done(std::nullopt); }).detach();
        };
        return env;
    }

    // A session with count stepped virtual cameras as channels (in arrival order). Their names are new in
    // every test, as a camera's naming, trigger and connection are kept per device name.
    CaptureSession& sessionWithCameras(int count, bool sdiAndHdmi = false)
    {
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
        for (int i = 0; i < count; ++i) {
            const QByteArray description =
                QStringLiteral(R"({"name": "Cam %1 %2", "stepped": true, "sdi": true, "hdmi": %3})")
                    .arg(i + 1)
                    .arg(tag, sdiAndHdmi ? "true" : "false")
                    .toUtf8();
            deviceIds.append(vcard_add_device(description.constData()));
        }
        m_started = std::make_unique<CaptureSession>(uiEnvironment());
        m_started->startDevices();
        EXPECT_TRUE(pumpUntil([&] { return m_started->channels().size() == count; }));
        return *m_started;
    }

    // Sends frames on the camera until its channel reports a signal.
    void giveSignal(int cameraIndex)
    {
        vcard_step(deviceIds[cameraIndex], 8);
        EXPECT_TRUE(pumpUntil([&] { return m_started->channels()[cameraIndex]->hasSignal(); }));
    }

    QList<int> deviceIds;
    std::unique_ptr<CaptureSession> m_started;
};
