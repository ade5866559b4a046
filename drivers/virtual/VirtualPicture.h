// The virtual camera's picture: colour bars with a moving bar, the camera letter, burned-in timecode,
// on-screen text and a clapperboard, drawn into one UYVY buffer per input. Text is rendered once into
// cached tiles; a frame only restores what the previous one covered and copies tiles, so it stays far
// below a millisecond at 1080p.
#pragma once

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vcard {

struct OsdText {
    QString text;       // empty: slot unused
    double x = 0;       // left edge, fraction of the width
    double y = 0;       // top edge, fraction of the height
    double height = 0.05; // text height, fraction of the picture height
    uint32_t rgb = 0xFFFFFF;
    friend bool operator==(const OsdText&, const OsdText&) = default;
};

struct SlateContent {
    bool shown = false;
    QString scene, take, roll, camera;
    QString imagePath; // when set, the board is this picture
    friend bool operator==(const SlateContent&, const SlateContent&) = default;
};

inline constexpr int kOsdSlots = 8;

struct PictureContent {
    QString cameraLetter;
    QString timecodeText; // burned in at the bottom; empty: none
    std::array<OsdText, kOsdSlots> osd;
    SlateContent slate;
};

// An opaque UYVY picture of even width.
struct Tile {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes; // width × 2 per row
    uint64_t serial = 0;        // tells one rendering from another (a slate tile is re-rendered in place)
};

// Renders text (or a whole QImage) to tiles. Fonts need a QGuiApplication; without one, text is drawn
// with a built-in block font that also covers digits, capitals and ": ; . - / #".
Tile tileFromImage(const QImage& image);
QImage renderTextImage(const QString& text, int pixelHeight, uint32_t rgb);
QImage renderSlateImage(const SlateContent& slate, int width, int height);

class Picture {
public:
    // Draws frame number frameNumber of a width × height picture and returns its bytes (width × 2 per
    // row), valid until the next call. Capture thread of one input only.
    uint8_t* render(int width, int height, int64_t frameNumber, const PictureContent& content);
    // A black picture (no input source). Same thread.
    uint8_t* renderBlack(int width, int height);

    size_t rowBytes() const { return size_t(m_width) * 2; }

private:
    struct Rect {
        int x, y, w, h;
        bool intersects(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
    };
    struct Placement {
        uint64_t serial;
        Rect rect;
        const Tile* tile;
        friend bool operator==(const Placement& a, const Placement& b)
        {
            return a.serial == b.serial && a.rect.x == b.rect.x && a.rect.y == b.rect.y;
        }
    };
    void place(const Tile& tile, int x, int y);
    void resize(int width, int height);
    void restore(const Rect& rect);
    void blit(const Tile& tile, int x, int y);
    void fillRect(const Rect& rect, uint8_t y, uint8_t cb, uint8_t cr);
    const Tile& textTile(const QString& text, int pixelHeight, uint32_t rgb);
    const Tile& digitTile(QChar digit, int pixelHeight);

    int m_width = 0;
    int m_height = 0;
    bool m_black = false;
    std::vector<uint8_t> m_background; // colour bars, restored under what moved
    std::vector<uint8_t> m_frame;
    Rect m_bar{0, 0, 0, 0};            // the moving bar of the previous frame
    std::vector<Placement> m_placed;   // the tiles of the previous frame, in drawing order
    std::vector<Placement> m_placing;  // the tiles of the frame being drawn
    std::map<QString, Tile> m_textTiles; // key: height, colour and text
    std::map<QChar, Tile> m_digitTiles;
    int m_digitHeight = 0;
    SlateContent m_slateKey;
    Tile m_slateTile;
};

} // namespace vcard
