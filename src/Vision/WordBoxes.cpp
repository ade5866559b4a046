// Word boxes with OpenCV: ink by a local threshold, ruled lines taken out by long openings, character
// shapes by connected components, words by joining neighbours of one height.
#include "Vision/WordBoxes.h"

#include "Vision/GrayMat.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// Ink is this much darker than the mean of the block round it.
constexpr double kInkContrast = 12.0;
// A rule is a run of ink at least this many of the tallest characters long: no character is that
// wide or that high.
constexpr double kRuleLength = 2.5;
// Characters fill this share of their box: less is a frame or a stroke's curve round nothing, more a
// solid patch (a clapper's stripe, a shadow).
constexpr double kMinFill = 0.08;
constexpr double kMaxFill = 0.92;
// Joined characters ("ROLL" in a bold hand) stay one shape; wider than this many heights it is no word.
constexpr double kMaxShapeWidth = 8.0;
// Neighbours of one word: their heights within this ratio, standing on one line, closer than this
// share of the taller one's height.
constexpr double kHeightRatio = 2.0;
constexpr double kLetterGap = 0.75;

// Of a word's crop, the darkest this share is ink and the lightest above this one is ground; with less
// contrast than kMinContrast between the two its levels stay as they are.
constexpr double kInkShare = 0.05;
constexpr double kGroundShare = 0.6;
constexpr double kMinContrast = 40.0;

// A column of a word holds ink when this share of its height (at least a pixel) is ink, and a run of
// such columns is a piece when its ink reaches over this share of the height.
constexpr double kColumnInk = 0.03;
constexpr double kPieceHeight = 0.4;

struct Shape {
    QRect box;
};

// The ink and ground levels of a word's crop (kInkShare, kGroundShare); none with less contrast than
// kMinContrast between them.
std::optional<std::pair<double, double>> inkAndGround(const cv::Mat& crop)
{
    std::vector<uint8_t> levels(crop.begin<uint8_t>(), crop.end<uint8_t>());
    std::sort(levels.begin(), levels.end());
    const double ink = levels[size_t(double(levels.size() - 1) * kInkShare)];
    const double ground = levels[size_t(double(levels.size() - 1) * kGroundShare)];
    if (ground - ink < kMinContrast) {
        return std::nullopt;
    }
    return std::pair(ink, ground);
}

bool oneWord(const QRect& a, const QRect& b)
{
    const int high = std::max(a.height(), b.height());
    const int low = std::min(a.height(), b.height());
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    const int gap = std::max(a.left(), b.left()) - std::min(a.right(), b.right());
    return high <= kHeightRatio * low && overlap > low / 2 && gap < kLetterGap * high;
}

} // namespace

std::vector<QRect> findWordBoxes(const GrayImage& board, int minHeight, int maxHeight)
{
    std::vector<QRect> words;
    if (board.isEmpty() || minHeight <= 0 || maxHeight < minHeight) {
        return words;
    }
    const cv::Mat picture = asMat(board);
    cv::Mat ink;
    const int block = std::max(15, (2 * minHeight + 1) | 1);
    cv::adaptiveThreshold(picture, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, kInkContrast);
    // The local threshold leaves the inside of broad dark shapes out, which would make a solid patch (a
    // clapper's stripe) a thin frame of character size: what is darker than the board's ground counts too.
    cv::Mat dark;
    cv::threshold(picture, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    ink |= dark;

    // Rules and the board's edges: runs of ink longer than any character.
    const int rule = std::max(15, int(kRuleLength * maxHeight));
    cv::Mat across;
    cv::Mat down;
    cv::morphologyEx(ink, across, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(rule, 1)));
    cv::morphologyEx(ink, down, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, rule)));
    ink -= across;
    ink -= down;

    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<QRect> shapes;
    for (int i = 1; i < count; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT);
        const int y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const double fill = double(stats.at<int>(i, cv::CC_STAT_AREA)) / (double(w) * double(h));
        const bool cut = x == 0 || y == 0 || x + w == board.width || y + h == board.height;
        if (cut || h < minHeight || h > maxHeight || w > kMaxShapeWidth * h || fill < kMinFill || fill > kMaxFill) {
            continue;
        }
        shapes.emplace_back(x, y, w, h);
    }

    // Neighbours into words, left to right.
    std::sort(shapes.begin(), shapes.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    std::vector<bool> taken(shapes.size(), false);
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (taken[i]) {
            continue;
        }
        QRect word = shapes[i];
        QRect last = shapes[i];
        for (size_t j = i + 1; j < shapes.size(); ++j) {
            if (!taken[j] && oneWord(last, shapes[j])) {
                word = word.united(shapes[j]);
                last = shapes[j];
                taken[j] = true;
            }
        }
        words.push_back(word);
    }
    std::sort(words.begin(), words.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    return words;
}

namespace {

// A column of a word's box: whether it holds ink, and from where to where (rows of the box).
struct InkColumn {
    bool inked = false;
    int top = 0;
    int bottom = 0;
};

// The columns of box on board, left to right, its ink told from its ground over the whole box; none when
// the box shows too little contrast.
std::vector<InkColumn> inkColumns(const GrayImage& board, const QRect& box)
{
    const QRect inside = box.intersected(QRect(0, 0, board.width, board.height));
    if (inside.width() < 2 || inside.height() < 2) {
        return {};
    }
    const cv::Mat picture = asMat(board)(cv::Rect(inside.x(), inside.y(), inside.width(), inside.height()));
    const auto levels = inkAndGround(picture);
    if (!levels) {
        return {};
    }
    const double level = (levels->first + levels->second) / 2.0;
    const int leastInk = std::max(1, int(std::lround(kColumnInk * picture.rows)));
    std::vector<InkColumn> columns(size_t(picture.cols));
    for (int x = 0; x < picture.cols; ++x) {
        int count = 0;
        InkColumn& column = columns[size_t(x)];
        for (int y = 0; y < picture.rows; ++y) {
            if (picture.at<uint8_t>(y, x) < level) {
                column.top = count == 0 ? y : column.top;
                column.bottom = y;
                ++count;
            }
        }
        column.inked = count >= leastInk;
    }
    return columns;
}

} // namespace

int unreadInkColumns(const GrayImage& board, const QRect& word, const QRect& read)
{
    const QRect inside = word.intersected(QRect(0, 0, board.width, board.height));
    const std::vector<InkColumn> columns = inkColumns(board, inside);
    int unread = 0;
    for (size_t x = 0; x < columns.size(); ++x) {
        const int boardX = inside.x() + int(x);
        unread += columns[x].inked && (boardX < read.left() || boardX > read.right());
    }
    return unread;
}

int inkPieces(const GrayImage& board, const QRect& box)
{
    const std::vector<InkColumn> columns = inkColumns(board, box);
    const int height = box.intersected(QRect(0, 0, board.width, board.height)).height();
    int pieces = 0;
    int top = INT_MAX;
    int bottom = -1;
    const auto endRun = [&] {
        if (bottom >= 0 && bottom - top + 1 >= kPieceHeight * height) {
            ++pieces;
        }
        top = INT_MAX;
        bottom = -1;
    };
    for (const InkColumn& column : columns) {
        if (column.inked) {
            top = std::min(top, column.top);
            bottom = std::max(bottom, column.bottom);
        } else {
            endRun();
        }
    }
    endRun();
    return pieces;
}

GrayImage wordImage(const GrayImage& image, double factor)
{
    if (image.isEmpty() || factor <= 0.0) {
        return {};
    }
    const cv::Mat picture = asMat(image);
    cv::Mat scaled;
    if (factor == 1.0) {
        scaled = picture;
    } else {
        cv::resize(picture, scaled, cv::Size(), factor, factor, factor < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
    }
    // The ground to white and the ink to black.
    const auto levels = inkAndGround(scaled);
    if (!levels) {
        return toGray(scaled);
    }
    const auto [ink, ground] = *levels;
    cv::Mat stretched;
    scaled.convertTo(stretched, CV_8U, 255.0 / (ground - ink), -ink * 255.0 / (ground - ink));
    return toGray(stretched);
}
