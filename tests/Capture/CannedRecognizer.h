// A TextRecognizer for reader tests: answers every request with the same canned lines (or a failure) from a
// thread of its own, and remembers the requests it was given.
#pragma once

#include "Vision/TextRecognizer.h"

#include <mutex>
#include <thread>
#include <vector>

class CannedRecognizer final : public TextRecognizer {
public:
    explicit CannedRecognizer(std::optional<QList<RecognizedText>> answer) : m_answer(std::move(answer)) {}
    ~CannedRecognizer() override
    {
        for (std::thread& thread : m_threads) {
            thread.join(); // each answer thread ends right after its completion
        }
    }

    void recognize(PixelBufferRef, const RecognitionRequest& request, Completion completion) override
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        m_threads.emplace_back([answer = m_answer, completion = std::move(completion)] { completion(answer); });
    }

    std::vector<RecognitionRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // Lines with the given texts, confidently read, stacked from the top of the picture.
    static QList<RecognizedText> lines(const QStringList& texts)
    {
        QList<RecognizedText> result;
        double top = 0.9;
        for (const QString& text : texts) {
            result.append({text, 0.9f, QRectF(0.2, top - 0.05, 0.3, 0.05)});
            top -= 0.08;
        }
        return result;
    }

private:
    std::optional<QList<RecognizedText>> m_answer;
    mutable std::mutex m_mutex;
    std::vector<RecognitionRequest> m_requests; // guarded by m_mutex
    std::vector<std::thread> m_threads;         // guarded by m_mutex
};
