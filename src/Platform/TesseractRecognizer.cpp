// Placeholder default recogniser until the Tesseract pool lands: it reports a failed recognition.
// TODO: replaced by the Tesseract-backed pool.
#include "Platform/TextRecognizer.h"

namespace {
class UnavailableRecognizer final : public TextRecognizer {
public:
    void recognize(PixelBufferRef, const RecognitionRequest&, Completion completion) override
    {
        completion(std::nullopt);
    }
};
} // namespace

std::shared_ptr<TextRecognizer> makeDefaultTextRecognizer() { return std::make_shared<UnavailableRecognizer>(); }
