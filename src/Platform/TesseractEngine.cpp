// The RAII owner of a tesseract::TessBaseAPI and the line reading on top of it.
#include "Platform/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace {

constexpr const char* kLanguage = "eng";
// Camera pictures carry no resolution; a print-like value keeps Tesseract from guessing (and warning).
constexpr int kSourceDpi = 300;

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char, TextDeleter>;

} // namespace

void TesseractEngine::ApiDeleter::operator()(tesseract::TessBaseAPI* api) const
{
    api->End();
    delete api;
}

TesseractEngine::TesseractEngine() = default;
TesseractEngine::~TesseractEngine() = default;

bool TesseractEngine::init()
{
    if (m_ready) {
        return true;
    }
    m_api.reset(new tesseract::TessBaseAPI());
    // No data path: Tesseract looks in TESSDATA_PREFIX, else the system's tessdata folder.
    if (m_api->Init(nullptr, kLanguage, tesseract::OEM_LSTM_ONLY) != 0) {
        m_api.reset();
        return false;
    }
    m_api->SetVariable("debug_file", "/dev/null");
    m_ready = true;
    return true;
}

std::optional<std::vector<TesseractLine>> TesseractEngine::read(const GrayImage& image)
{
    if (!m_ready || image.isEmpty()) {
        return std::nullopt;
    }
    m_api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    m_api->SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    m_api->SetSourceResolution(kSourceDpi);
    if (m_api->Recognize(nullptr) != 0) {
        m_api->Clear();
        return std::nullopt;
    }
    std::vector<TesseractLine> lines;
    // The iterator belongs to the engine's current result: it must go before Clear().
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it) {
        constexpr auto level = tesseract::RIL_TEXTLINE;
        do {
            TesseractText text(it->GetUTF8Text(level));
            if (!text) {
                continue;
            }
            const QString line = QString::fromUtf8(text.get()).simplified();
            if (line.isEmpty()) {
                continue;
            }
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(level, &left, &top, &right, &bottom)) {
                continue;
            }
            lines.push_back({line, it->Confidence(level), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
        } while (it->Next(level));
    }
    it.reset();
    m_api->Clear();
    return lines;
}
