// The virtual camera's picture and its cached text tiles.
#include "VirtualPicture.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vcard {
namespace {

// A colour as the camera sends it: BT.709, video range, coefficients × 2^16.
struct YCbCr {
    uint8_t y, cb, cr;
};

// Adding 32768, half of 2^16, before the shift rounds to the nearest step. White gives y = 16 +
// 219 = 235, and because the cb coefficients add up to zero, as do the cr ones, a grey gives
// exactly 128 for both. Pure blue reaches cb = 128 + 112 = 240.
YCbCr cameraColour(int r, int g, int b)
{
    auto byte = [](int value) { return uint8_t(std::clamp(value, 0, 255)); };
    return {byte(16 + ((11966 * r + 40254 * g + 4064 * b + 32768) >> 16)),
            byte(128 + ((-6596 * r - 22189 * g + 28785 * b + 32768) >> 16)),
            byte(128 + ((28785 * r - 26145 * g - 2640 * b + 32768) >> 16))};
}

constexpr int kBlockRows = 7; // the block font: 5 × 7 cells, one row per byte, bit 4 = left column
constexpr int kBlockColumns = 5;

// The pointer leads to seven row bytes and stays valid after the call, since the map is a function
// static built on first use. A row of 0x11 is binary 10001: the left and right cells are lit, the
// three between are blank.
const uint8_t* blockGlyph(QChar c)
{
    static const std::map<char, std::array<uint8_t, kBlockRows>> glyphs = {
        {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
        {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
        {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
        {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
        {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
        {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
        {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
        {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
        {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
        {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
        {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
        {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
        {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
        {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
        {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
        {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
        {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},
        {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
        {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
        {' ', {0, 0, 0, 0, 0, 0, 0}},
    };
    // Small letters are looked up as capitals. A character outside Latin-1 becomes 0, which has no
    // entry, so it is drawn as '#' like other characters without a glyph. The '#' entry must
    // therefore stay in the map, or at() would throw.
    const auto found = glyphs.find(c.toUpper().toLatin1());
    return found == glyphs.end() ? glyphs.at('#').data() : found->second.data();
}

// Fonts exist only under a QGuiApplication; a plain core application gets the block font.
bool fontsAvailable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Measuring and drawing both take their font from here, so widths computed by textWidth() hold for
// what drawText() paints. Qt wants a pixel size above zero, hence the floor of 1.
QFont textFont(int pixelHeight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(1, pixelHeight));
    return font;
}

// Cells are whole pixels, so block text may come out a little shorter than asked: 54 gives cells
// of 7 and glyphs 49 high. Below 14 the cell is 1 pixel and a glyph is 7 high, even if less was
// asked for.
int blockCell(int pixelHeight) { return std::max(1, pixelHeight / kBlockRows); }

int textWidth(const QString& text, int pixelHeight)
{
    if (fontsAvailable()) {
        return QFontMetrics(textFont(pixelHeight)).horizontalAdvance(text);
    }
    // Each character takes five cells plus a blank one, the same step by which drawText()
    // advances; the two must agree or centring drifts. "A1" at 54 pixels measures 2 × 6 × 7 = 84,
    // the last blank column included.
    return int(text.size()) * (kBlockColumns + 1) * blockCell(pixelHeight);
}

// Draws text with its top-left corner at (x, y), pixelHeight tall.
void drawText(QPainter& painter, int x, int y, const QString& text, int pixelHeight, const QColor& colour)
{
    if (fontsAvailable()) {
        painter.setFont(textFont(pixelHeight));
        painter.setPen(colour);
        // Qt clips text to this rectangle, so it is made one text height wider than measured and a
        // quarter taller, leaving room for strokes that reach past the advance width or the
        // nominal height.
        painter.drawText(QRect(x, y, textWidth(text, pixelHeight) + pixelHeight, pixelHeight * 5 / 4),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    const int cell = blockCell(pixelHeight);
    for (const QChar c : text) {
        const uint8_t* rows = blockGlyph(c);
        for (int r = 0; r < kBlockRows; ++r) {
            for (int col = 0; col < kBlockColumns; ++col) {
                // Column 0 tests bit 4 and column 4 tests bit 0, so a row byte reads from left to
                // right. Unlit cells are not painted and keep the background.
                if (rows[r] & (1 << (kBlockColumns - 1 - col))) {
                    painter.fillRect(x + col * cell, y + r * cell, cell, cell, colour);
                }
            }
        }
        x += (kBlockColumns + 1) * cell;
    }
}

// Text wider than the box gets a negative offset and runs over both sides equally, so a caller
// that needs it to fit must choose the size first, as renderSlateImage() does.
void drawCentred(QPainter& painter, const QRect& box, const QString& text, int pixelHeight, const QColor& colour)
{
    const int width = textWidth(text, pixelHeight);
    drawText(painter, box.x() + (box.width() - width) / 2, box.y() + (box.height() - pixelHeight) / 2, text,
             pixelHeight, colour);
}

} // namespace

// Packs two neighbouring pixels into four bytes in the order Cb, Y, Cr, Y: each pixel keeps its
// own luma and the pair shares one chroma sample. This is the layout of the frame buffer too, so a
// tile can later be copied row by row with no conversion.
Tile tileFromImage(const QImage& source)
{
    static std::atomic<uint64_t> serials{0};
    // RGB32 guarantees one QRgb per pixel, which the cast of the scan line below relies on.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    Tile tile;
    // The counter is shared by all callers and atomic, so pictures drawn on different threads
    // still get distinct serials. The first is 1, which leaves 0 to a default Tile.
    tile.serial = ++serials;
    // An odd last column is dropped, because the loop reads pixels in pairs: 75 pixels become 74.
    tile.width = image.width() & ~1;
    tile.height = image.height();
    tile.bytes.resize(size_t(tile.width) * 2 * size_t(tile.height));
    for (int y = 0; y < tile.height; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* dst = tile.bytes.data() + size_t(y) * size_t(tile.width) * 2;
        for (int x = 0; x < tile.width; x += 2, dst += 4) {
            const YCbCr a = cameraColour(qRed(src[x]), qGreen(src[x]), qBlue(src[x]));
            const YCbCr b = cameraColour(qRed(src[x + 1]), qGreen(src[x + 1]), qBlue(src[x + 1]));
            // The pair's chroma is the rounded mean: cb values of 240 and 128 give (240 + 128 + 1)
            // / 2 = 184.
            dst[0] = uint8_t((a.cb + b.cb + 1) / 2);
            dst[1] = a.y;
            dst[2] = uint8_t((a.cr + b.cr + 1) / 2);
            dst[3] = b.y;
        }
    }
    return tile;
}

QImage renderTextImage(const QString& text, int pixelHeight, uint32_t rgb)
{
    // A fifth of the text height is left on every side, and at least 2 pixels. Text of 54 gets 10,
    // so the image is 74 high; code that positions the finished tile must use its own size and not
    // the text height.
    const int padding = std::max(2, pixelHeight / 5);
    QImage image(textWidth(text, pixelHeight) + 2 * padding, pixelHeight + 2 * padding, QImage::Format_RGB32);
    image.fill(Qt::black); // a dark box behind the text, as camera displays and monitors draw it
    QPainter painter(&image);
    drawText(painter, padding, padding, text, pixelHeight, QColor::fromRgb(rgb));
    return image;
}

QImage renderSlateImage(const SlateContent& slate, int width, int height)
{
    // A picture that cannot be loaded falls through to the drawn board. A loaded one keeps its
    // proportions, so it may be narrower or lower than width × height; render() centres it by its
    // actual size.
    if (!slate.imagePath.isEmpty()) {
        QImage picture(slate.imagePath);
        if (!picture.isNull()) {
            return picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 20, 20));
    QPainter painter(&image);
    const QColor white(240, 240, 240);
    // The clapper: diagonal black and white stripes across the top.
    const int clapper = height * 18 / 100;
    painter.fillRect(0, 0, width, clapper, white);
    const int stripe = std::max(8, width / 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20));
    // Each stripe leans right by the clapper's height, a 45° slant. Starting at -clapper puts the
    // top edge of the first stripe at 0, so the left corner is not left white. For a board 960 ×
    // 540 the stripes are 120 wide and repeat every 240.
    for (int x = -clapper; x < width; x += 2 * stripe) {
        painter.drawPolygon(QPolygon({QPoint(x, clapper), QPoint(x + stripe, clapper),
                                      QPoint(x + stripe + clapper, 0), QPoint(x + clapper, 0)}));
    }
    // The board: SCENE | TAKE above, ROLL | CAMERA below, white rules between. Each label stands on the
    // same line as its value, in the same large letters, as boards are lettered for the camera to read.
    const int line = std::max(2, height / 100);
    // For a height of 540 the clapper is 97 and a rule 5, so the rows start at 107, split at 323
    // and are 216 high. The boxes below leave out the rules beside them, which keeps text centred
    // in the clear area.
    const int rowTop = clapper + line * 2;
    const int rowSplit = rowTop + (height - rowTop) / 2;
    painter.fillRect(0, rowTop - line, width, line, white);
    painter.fillRect(0, rowSplit, width, line, white);
    painter.fillRect(width / 2, rowTop, line, height - rowTop, white);
    const int rowHeight = (height - rowTop) / 2;
    const struct {
        QString label;
        QString value;
        QRect box;
    } cells[] = {
        {QStringLiteral("SCENE"), slate.scene, QRect(0, rowTop, width / 2, rowHeight)},
        {QStringLiteral("TAKE"), slate.take, QRect(width / 2 + line, rowTop, width / 2 - line, rowHeight)},
        {QStringLiteral("ROLL"), slate.roll, QRect(0, rowSplit + line, width / 2, rowHeight - line)},
        {QStringLiteral("CAMERA"), slate.camera, QRect(width / 2 + line, rowSplit + line, width / 2 - line, rowHeight - line)},
    };
    for (const auto& cell : cells) {
        const QString text = cell.value.isEmpty() ? cell.label : cell.label + QStringLiteral(" ") + cell.value;
        // As large as the cell allows: a third of its height, narrowed until the line fits its width.
        int size = std::max(7, cell.box.height() / 3);
        // Shrinks until the text takes at most nine tenths of the cell, or stops at 7, where a
        // block cell is 1 pixel. In a cell 480 × 216, "SCENE 12" in the block font starts at 72
        // with a width of 480 and settles at 69, where the cell drops to 9 and the width to 432.
        while (size > 7 && textWidth(text, size) > cell.box.width() * 9 / 10) {
            --size;
        }
        drawCentred(painter, cell.box, text, size, white);
    }
    return image;
}

// Starts over for a new picture size. Tile sizes derive from the picture height, so the cached
// tiles go, and so does the record of the previous frame, whose rectangles belong to the old
// buffer. The background is drawn once here and only copied from afterwards.
void Picture::resize(int width, int height)
{
    m_width = width;
    m_height = height;
    const size_t rowBytes = size_t(width) * 2;
    m_background.assign(rowBytes * size_t(height), 0);
    m_frame.assign(rowBytes * size_t(height), 0);
    m_bar = {0, 0, 0, 0};
    m_placed.clear();
    m_textTiles.clear();
    m_digitTiles.clear();
    m_slateKey = {};
    m_slateTile = {};

    // 75 % colour bars over two thirds of the height, then a grey ramp.
    static const int bars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                   {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    std::vector<uint8_t> barRow(rowBytes);
    std::vector<uint8_t> rampRow(rowBytes);
    for (int x = 0; x + 1 < width; x += 2) {
        // Picks one of seven equal bands: at a width of 1920, x = 274 still gives band 0 and x =
        // 276 gives band 1. Both pixels of a pair take the same colour.
        const int* rgb = bars[std::min(6, x * 7 / width)];
        const YCbCr bar = cameraColour(rgb[0], rgb[1], rgb[2]);
        const int level = x * 255 / std::max(1, width - 1);
        const YCbCr ramp = cameraColour(level, level, level);
        uint8_t* b = barRow.data() + size_t(x) * 2;
        uint8_t* r = rampRow.data() + size_t(x) * 2;
        b[0] = bar.cb, b[1] = bar.y, b[2] = bar.cr, b[3] = bar.y;
        r[0] = ramp.cb, r[1] = ramp.y, r[2] = ramp.cr, r[3] = ramp.y;
    }
    for (int y = 0; y < height; ++y) {
        const auto& row = y < height * 2 / 3 ? barRow : rampRow;
        std::memcpy(m_background.data() + size_t(y) * rowBytes, row.data(), rowBytes);
    }
    m_frame = m_background;
}

// The rectangle must lie inside the picture and have an even x and width, as the moving bar and
// the placements do. An empty one, such as m_bar after resize(), copies nothing.
void Picture::restore(const Rect& rect)
{
    const size_t rowBytes = size_t(m_width) * 2;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        const size_t offset = size_t(y) * rowBytes + size_t(rect.x) * 2;
        std::memcpy(m_frame.data() + offset, m_background.data() + offset, size_t(rect.w) * 2);
    }
}

void Picture::fillRect(const Rect& rect, uint8_t luma, uint8_t cb, uint8_t cr)
{
    const size_t rowBytes = size_t(m_width) * 2;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        uint8_t* p = m_frame.data() + size_t(y) * rowBytes + size_t(rect.x) * 2;
        for (int x = 0; x < rect.w; x += 2, p += 4) {
            p[0] = cb, p[1] = luma, p[2] = cr, p[3] = luma;
        }
    }
}

// Only queues the tile; render() decides later whether it has to be copied. The tile is kept by
// pointer, so it must outlive the frame. The cached ones do, because inserting into a std::map
// does not move its other entries.
void Picture::place(const Tile& tile, int x, int y)
{
    // Clipped to the picture; x kept even so that chroma pairs stay whole.
    x = std::clamp(x, 0, m_width) & ~1;
    y = std::clamp(y, 0, m_height);
    const int w = std::min(tile.width, m_width - x) & ~1;
    const int h = std::min(tile.height, m_height - y);
    if (w > 0 && h > 0) {
        m_placing.push_back({tile.serial, {x, y, w, h}, &tile});
    }
}

// Works out the same cut size as place(), so it must be given the position place() stored. Source
// and target rows have different lengths and each is stepped by its own.
void Picture::blit(const Tile& tile, int x, int y)
{
    const size_t rowBytes = size_t(m_width) * 2;
    const int w = std::min(tile.width, m_width - x) & ~1;
    const int h = std::min(tile.height, m_height - y);
    for (int row = 0; row < h; ++row) {
        std::memcpy(m_frame.data() + size_t(y + row) * rowBytes + size_t(x) * 2,
                    tile.bytes.data() + size_t(row) * size_t(tile.width) * 2, size_t(w) * 2);
    }
}

const Tile& Picture::textTile(const QString& text, int pixelHeight, uint32_t rgb)
{
    // The text is appended after the arg() calls, so a "%1" inside it is not taken for a
    // placeholder. White "A" at 135 has the key "135|16777215|A".
    const QString key = QStringLiteral("%1|%2|").arg(pixelHeight).arg(rgb) + text;
    auto found = m_textTiles.find(key);
    if (found == m_textTiles.end()) {
        found = m_textTiles.emplace(key, tileFromImage(renderTextImage(text, pixelHeight, rgb))).first;
    }
    return found->second;
}

const Tile& Picture::digitTile(QChar digit, int pixelHeight)
{
    // The map is keyed by character alone and so holds one height at a time. A change of height
    // empties it, which ends the life of references returned earlier.
    if (pixelHeight != m_digitHeight) {
        m_digitTiles.clear();
        m_digitHeight = pixelHeight;
    }
    auto found = m_digitTiles.find(digit);
    if (found == m_digitTiles.end()) {
        found = m_digitTiles.emplace(digit, tileFromImage(renderTextImage(QString(digit), pixelHeight, 0xFFFFFF))).first;
    }
    return found->second;
}

uint8_t* Picture::renderBlack(int width, int height)
{
    if (width != m_width || height != m_height) {
        resize(width, height);
    }
    if (!m_black) {
        std::fill(m_frame.begin(), m_frame.end(), 0);
        // Black in video range is luma 16 with neutral chroma 128; zero bytes would show as a
        // strong colour.
        for (size_t i = 0; i < m_frame.size(); i += 4) {
            m_frame[i] = 128, m_frame[i + 1] = 16, m_frame[i + 2] = 128, m_frame[i + 3] = 16;
        }
        m_black = true;
        // Nothing of the last coloured frame is left in the buffer. If m_placed survived, render()
        // would take its tiles as already drawn and skip them.
        m_bar = {0, 0, 0, 0};
        m_placed.clear();
    }
    return m_frame.data();
}

// Works in two passes: first the tiles wanted for this frame are queued in drawing order (letter,
// timecode, slate, on-screen text), then that list is compared with the previous frame's and only
// the differences are written. This relies on m_frame still holding what the last call left there.
uint8_t* Picture::render(int width, int height, int64_t frameNumber, const PictureContent& content)
{
    if (width != m_width || height != m_height) {
        resize(width, height);
    }
    if (m_black) {
        m_frame = m_background;
        m_black = false;
    }
    // After the swap at the end of the last call this list holds the placements of an older frame.
    m_placing.clear();

    // A white bar sweeping left to right, one sweep every 4 s at 24 fps.
    const int barWidth = std::max(2, width / 24) & ~1;
    const int travel = std::max(2, width - barWidth);
    const int step = std::max(2, travel / 96) & ~1;
    const int barX = int((frameNumber * step) % travel) & ~1;
    const Rect bar{barX, 0, barWidth, height * 2 / 3};

    const int margin = height / 40;
    if (!content.cameraLetter.isEmpty()) {
        const Tile& letter = textTile(content.cameraLetter, height / 8, 0xFFFFFF);
        place(letter, margin, height - margin - letter.height);
    }
    if (!content.timecodeText.isEmpty()) {
        const int digitHeight = height / 20;
        int totalWidth = 0;
        // Widths are summed first because characters of a proportional font differ. With one tile
        // per character, a running timecode needs new copies only where a character or its
        // position changed.
        for (const QChar c : content.timecodeText) {
            totalWidth += digitTile(c, digitHeight).width;
        }
        int x = (width - totalWidth) / 2;
        for (const QChar c : content.timecodeText) {
            const Tile& tile = digitTile(c, digitHeight);
            place(tile, x, height - margin - tile.height);
            x += tile.width;
        }
    }
    if (content.slate.shown) {
        // The board is rendered again only when its content differs. The new tile sits at the same
        // address, so it is the fresh serial that tells the comparison below that it changed.
        if (!(content.slate == m_slateKey) || m_slateTile.width == 0) {
            m_slateKey = content.slate;
            m_slateTile = tileFromImage(renderSlateImage(content.slate, width / 2, height / 2));
        }
        place(m_slateTile, (width - m_slateTile.width) / 2, (height - m_slateTile.height) / 2);
    }
    for (const OsdText& osd : content.osd) {
        if (!osd.text.isEmpty()) {
            const Tile& tile = textTile(osd.text, std::max(7, int(osd.height * height)), osd.rgb);
            place(tile, int(osd.x * width), int(osd.y * height));
        }
    }

    // Only what changed is redrawn: the old bar and tiles that left go back to the background; a tile
    // that stays where it was is copied again only when something drawn or restored touched it.
    std::vector<Rect> restored{m_bar};
    for (const Placement& old : m_placed) {
        if (std::find(m_placing.begin(), m_placing.end(), old) == m_placing.end()) {
            restored.push_back(old.rect);
        }
    }
    // All restoring comes before any drawing, since a background copied later would wipe out the
    // new bar or a tile.
    for (const Rect& rect : restored) {
        restore(rect);
    }
    fillRect(bar, 235, 128, 128);
    restored.push_back(bar);
    for (const Placement& now : m_placing) {
        // Looks for the same serial at the same position. Going through the list in drawing order
        // lets changes spread upwards: the bar passes behind the slate, the slate is copied again,
        // and so is on-screen text lying over it.
        const bool unchanged = std::find(m_placed.begin(), m_placed.end(), now) != m_placed.end();
        const bool touched = std::any_of(restored.begin(), restored.end(), [&](const Rect& r) { return r.intersects(now.rect); });
        if (!unchanged || touched) {
            blit(*now.tile, now.rect.x, now.rect.y);
            restored.push_back(now.rect); // tiles drawn later over this one are redrawn too
        }
    }
    m_bar = bar;
    m_placed.swap(m_placing);
    return m_frame.data();
}

} // namespace vcard
