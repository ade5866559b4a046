// Shared pieces of the bridge tests: a delegate that records what it receives, a device on a fresh virtual
// card, and a deadline wait for main-thread callbacks.
#pragma once

#include "Bridge/DLInputDevice.h"
#include "VirtualCardControl.h"
#include "EventLoop.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct ReceivedFrame {
    int width = 0;
    int height = 0;
    MediaTime streamTime;
    std::optional<DLTimecode> timecode;
    DLAncPackets ancillary;
    PixelBufferRef buffer;
};

struct ReceivedAudio {
    QByteArray samples;
    int64_t frameCount = 0;
    MediaTime streamTime;
};

// Records every delivery; the vectors are read by the test after vcard_step returned.
class RecordingDelegate : public DLInputDeviceDelegate {
public:
    bool keepBuffers = false;

    void didReceiveFrame(DLInputDevice&, const PixelBufferRef& frame, MediaTime streamTime,
                         const std::optional<DLTimecode>& timecode, const DLAncPackets& ancillary) override
    {
        std::lock_guard lock(mutex);
        frames.push_back({frame->width(), frame->height(), streamTime, timecode, ancillary,
                          keepBuffers ? frame : PixelBufferRef()});
        events.push_back("frame");
    }
    void didReceiveAudio(DLInputDevice&, const QByteArray& samples, int64_t frameCount, MediaTime streamTime) override
    {
        std::lock_guard lock(mutex);
        audio.push_back({samples, frameCount, streamTime});
    }
    void didChangeFormat(DLInputDevice&, const DLVideoFormat& format) override
    {
        std::lock_guard lock(mutex);
        formats.push_back(format);
        events.push_back("format");
    }
    void didLoseSignal(DLInputDevice&) override
    {
        std::lock_guard lock(mutex);
        ++losses;
        events.push_back("loss");
    }

    std::mutex mutex;
    std::vector<ReceivedFrame> frames;
    std::vector<ReceivedAudio> audio;
    std::vector<DLVideoFormat> formats;
    std::vector<std::string> events;
    int losses = 0;
};

// Each test starts from an empty virtual machine and leaves one behind.
class VirtualCardTest : public ::testing::Test {
protected:
    void SetUp() override { vcard_reset(); }
    void TearDown() override
    {
        for (auto& device : m_devices) {
            device->stop();
        }
        m_devices.clear();
        vcard_reset();
    }

    // A virtual device from a JSON description, stepped, wrapped in a bridge device with a recording delegate.
    std::shared_ptr<DLInputDevice> makeDevice(const std::string& description, int* id = nullptr)
    {
        const int created = vcard_add_device(description.c_str());
        EXPECT_GE(created, 0) << description;
        vcard_set_stepped(created, 1);
        if (id) {
            *id = created;
        }
        auto device = DLInputDevice::create(static_cast<IDeckLink*>(vcard_device_object(created)));
        if (device) {
            device->setDelegate(delegate);
            m_devices.push_back(device);
        }
        return device;
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

private:
    std::vector<std::shared_ptr<DLInputDevice>> m_devices;
};

