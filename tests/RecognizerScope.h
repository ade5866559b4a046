// Installs a text recogniser as the process-wide one for as long as the scope lives, and puts the
// default back when it ends: also when a failed assertion leaves the test early, so no fake outlives
// the test that installed it.
#pragma once

#include "Vision/TextRecognizer.h"

#include <memory>

class RecognizerScope {
public:
    // null installs the default recogniser (a fresh Tesseract pool on first use).
    explicit RecognizerScope(std::shared_ptr<TextRecognizer> recognizer = nullptr)
    {
        TextRecognizer::setShared(std::move(recognizer));
    }
    ~RecognizerScope() { TextRecognizer::setShared(nullptr); }
    RecognizerScope(const RecognizerScope&) = delete;
    RecognizerScope& operator=(const RecognizerScope&) = delete;
};
