// The process-wide recogniser slot. The Tesseract-backed default is installed by the recognition layer.
#include "Platform/TextRecognizer.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<TextRecognizer> g_installed;
} // namespace

std::shared_ptr<TextRecognizer> makeDefaultTextRecognizer();

std::shared_ptr<TextRecognizer> TextRecognizer::shared()
{
    std::lock_guard lock(g_mutex);
    if (!g_installed) {
        g_installed = makeDefaultTextRecognizer();
    }
    return g_installed;
}

void TextRecognizer::setShared(std::shared_ptr<TextRecognizer> recognizer)
{
    std::lock_guard lock(g_mutex);
    g_installed = std::move(recognizer);
}
