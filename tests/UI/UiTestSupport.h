// A session with channels on stepped virtual cards, for the views' tests.
#pragma once

#include "App/SessionFixture.h"
#include "Capture/CaptureChannel.h"
#include "EventLoop.h"
#include "VirtualCardControl.h"

class UiSessionFixture : public SessionFixture {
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

    // A session started on count stepped virtual devices named "<prefix> 1" … "<prefix> count".
    CaptureSession& sessionWithCameras(int count, const QString& prefix = QStringLiteral("Cam"))
    {
        for (int i = 1; i <= count; ++i) {
            const QByteArray description =
                QStringLiteral(R"({"name": "%1 %2", "stepped": true})").arg(prefix).arg(i).toUtf8();
            deviceIDs.append(vcard_add_device(description.constData()));
        }
        m_started = std::make_unique<CaptureSession>(environment());
        m_started->startDevices();
        EXPECT_TRUE(pumpUntil([&] { return m_started->channels().size() == count; }));
        m_started->setIsAutoTrigger(false);
        return *m_started;
    }

    QList<int> deviceIDs;
    std::unique_ptr<CaptureSession> m_started;
};
