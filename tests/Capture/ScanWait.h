// Runs one picture reader's scan and waits for its completion, for the slate and camera-letter tests.
#pragma once

#include "Platform/PixelBuffer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

template <typename Value>
struct ScanReading {
    bool called = false;
    int calls = 0;
    std::optional<Value> value;
    std::thread::id threadId; // where the completion ran
};

// Generous: a scan of a second or two on an idle machine takes many times that with a whole suite and
// busy loops beside it, and the first scan starts an engine. A wait that gave up would read as "nothing
// read": the readers' tests assert that the completion came before they judge what it read.
inline constexpr auto kScanTimeout = std::chrono::seconds(600);

// The completion owns what it writes to: one that comes after the wait gave up touches nothing here.
template <typename Value, typename Reader>
ScanReading<Value> detectAndWait(Reader reader, PixelBufferRef frame)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        ScanReading<Value> reading;
    };
    auto shared = std::make_shared<Shared>();
    reader.detect(std::move(frame), [shared](std::optional<Value> value) {
        std::lock_guard lock(shared->mutex);
        shared->reading.value = std::move(value);
        shared->reading.threadId = std::this_thread::get_id();
        shared->reading.called = true;
        ++shared->reading.calls;
        shared->done.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, kScanTimeout, [&] { return shared->reading.called; });
    return shared->reading;
}
