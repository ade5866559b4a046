// The process-wide recogniser slot. The Tesseract-backed default is installed by the recognition layer.
#include "Vision/TextRecognizer.h"

#include <QCoreApplication>

#include <mutex>
#include <utility>

namespace {
std::mutex g_mutex;
std::shared_ptr<TextRecognizer> g_installed;
} // namespace

std::shared_ptr<TextRecognizer> makeDefaultTextRecognizer();

namespace {
// The default recogniser's threads end with the application object, while everything their last
// completions may reach still exists, not in a static destructor after main has returned.
void dropSharedAtApplicationEnd() { TextRecognizer::setShared(nullptr); }
} // namespace

std::shared_ptr<TextRecognizer> TextRecognizer::shared()
{
    std::lock_guard lock(g_mutex);
    if (!g_installed) {
        g_installed = makeDefaultTextRecognizer();
        static std::once_flag registered;
        if (QCoreApplication::instance()) {
            std::call_once(registered, [] { qAddPostRoutine(dropSharedAtApplicationEnd); });
        }
    }
    return g_installed;
}

void TextRecognizer::setShared(std::shared_ptr<TextRecognizer> recognizer)
{
    std::shared_ptr<TextRecognizer> previous;
    {
        std::lock_guard lock(g_mutex);
        previous = std::exchange(g_installed, std::move(recognizer));
    }
    // The last reference may end a pool, which waits for its threads: outside the lock.
    previous.reset();
}
