// A text recogniser for tests: it keeps each request until the test finishes it with scripted lines,
// running the completion on a thread of its own as the recognition pool would.
#pragma once

#include "Vision/TextRecognizer.h"

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class SteppedRecognizer final : public TextRecognizer {
public:
    struct Request {
        PixelBufferRef frame;
        RecognitionRequest request;
        Completion completion;
    };

    void recognize(PixelBufferRef frame, const RecognitionRequest& request, Completion completion) override
    {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(request);
        m_pending.push_back({std::move(frame), request, std::move(completion)});
    }

    int pendingCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_pending.size());
    }

    std::vector<RecognitionRequest> seenRequests() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    // Finishes the oldest request with results (none: the recognition failed). False when none waits.
    bool finishNext(std::optional<QList<RecognizedText>> results)
    {
        Request next;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty()) {
                return false;
            }
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        std::thread pool([&] { next.completion(std::move(results)); });
        pool.join();
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<Request> m_pending;          // locked
    std::vector<RecognitionRequest> m_seen; // locked
};
