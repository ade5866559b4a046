// Board finding with OpenCV: bright and dark regions of a reduced copy, their outlines as
// quadrilaterals, a perspective warp of the full-size picture, CLAHE and a character-size estimate.
#include "Platform/BoardFinder.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

// Boards are looked for on a copy this wide: big enough for a board of a quarter of the picture.
constexpr double kSearchWidth = 640.0;
// A board covers at least this share of the picture, and less than this one (the whole picture is none).
constexpr double kMinBoardShare = 0.02;
constexpr double kMaxBoardShare = 0.92;
// A region is a board when it fills this much of the quadrilateral round it.
constexpr double kMinFill = 0.82;
// A board held up before the camera shows its corners within this many degrees of right angles, also
// turned a little away; an outline whose corners are further off took in some of the scene round it.
constexpr double kMaxCornerDeviation = 20.0;
// Levels that separate a board from the scene round it: bright boards, then dark ones (besides Otsu's).
constexpr double kBrightLevels[] = {170, 200, 225};
constexpr double kDarkLevels[] = {45, 75, 105};
// Two outlines are the same board when their bounding boxes overlap this much.
constexpr double kSameBoard = 0.8;
// The board is cut out with this share of its size added on each side: its outline, found on a reduced
// and smoothed copy, may lie a little inside its real edge, and writing often comes close to the edge.
constexpr double kOutset = 0.015;
// A board is mostly of one colour: this share of it lies within kGroundSpread of its most common level.
// The scene round it (a wall, a crowd, the sky through leaves) is not.
constexpr double kMinGroundShare = 0.5;
constexpr int kGroundSpread = 28;
// A board holds writing when this many character-like shapes stand on it.
constexpr int kMinCharacters = 4;
// The board picture handed to Tesseract is no larger than this (pixels), which bounds its reading time.
constexpr double kMaxBoardSide = 1400.0;
constexpr double kMinBoardSide = 1000.0;
// The slope of a board's writing is measured on a copy this wide (pixels).
constexpr double kSkewWidth = 400.0;
// A board's writing is turned level when it slopes more than this, and never by more than the other
// (degrees): the outline already straightened the board roughly.
constexpr double kLevelAngle = 0.8;
constexpr double kMaxResidualAngle = 12.0;
// Boards tried for writing, largest first.
constexpr size_t kMaxCandidates = 6;

cv::Mat asMat(const GrayImage& image)
{
    return cv::Mat(image.height, image.width, CV_8UC1, const_cast<uint8_t*>(image.pixels.data()));
}

GrayImage toGray(const cv::Mat& mat)
{
    GrayImage image(mat.cols, mat.rows);
    for (int y = 0; y < mat.rows; ++y) {
        std::copy_n(mat.ptr<uint8_t>(y), mat.cols, image.row(y));
    }
    return image;
}

struct Candidate {
    std::array<cv::Point2f, 4> corners; // search copy pixels: top-left, top-right, bottom-right, bottom-left
    double area = 0.0;
    cv::Rect bounds;
};

std::array<cv::Point2f, 4> orderCorners(const std::vector<cv::Point>& quad)
{
    std::array<cv::Point2f, 4> corners;
    // Top-left has the smallest x + y, bottom-right the largest; top-right the largest x − y.
    auto sum = [](const cv::Point& p) { return p.x + p.y; };
    auto diff = [](const cv::Point& p) { return p.x - p.y; };
    corners[0] = *std::min_element(quad.begin(), quad.end(), [&](auto& a, auto& b) { return sum(a) < sum(b); });
    corners[2] = *std::max_element(quad.begin(), quad.end(), [&](auto& a, auto& b) { return sum(a) < sum(b); });
    corners[1] = *std::max_element(quad.begin(), quad.end(), [&](auto& a, auto& b) { return diff(a) < diff(b); });
    corners[3] = *std::min_element(quad.begin(), quad.end(), [&](auto& a, auto& b) { return diff(a) < diff(b); });
    return corners;
}

// The outline as four corners: the hull's points nearest to the corners of the smallest turned
// rectangle round it, which follows a board in perspective and leaves out the teeth of a clapper's
// sticks or a hand over an edge, where simplifying the outline would cut a corner off.
std::vector<cv::Point> quadOf(const std::vector<cv::Point>& contour)
{
    std::vector<cv::Point> hull;
    cv::convexHull(contour, hull);
    cv::Point2f box[4];
    cv::minAreaRect(hull).points(box);
    std::vector<cv::Point> quad;
    for (const cv::Point2f& corner : box) {
        const auto nearest = std::min_element(hull.begin(), hull.end(), [&](const cv::Point& a, const cv::Point& b) {
            return std::hypot(a.x - corner.x, a.y - corner.y) < std::hypot(b.x - corner.x, b.y - corner.y);
        });
        quad.push_back(*nearest);
    }
    return quad;
}

// How far the quadrilateral's corners are from right angles: the largest difference, degrees.
double cornerDeviation(const std::array<cv::Point2f, 4>& corners)
{
    double most = 0.0;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f a = corners[(i + 3) % 4] - corners[i];
        const cv::Point2f b = corners[(i + 1) % 4] - corners[i];
        const double cosine = a.dot(b) / std::max(1e-6, double(std::hypot(a.x, a.y)) * double(std::hypot(b.x, b.y)));
        most = std::max(most, std::abs(std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI - 90.0));
    }
    return most;
}

void collectCandidates(cv::Mat mask, double pictureArea, std::vector<Candidate>& candidates)
{
    // Close the board over its writing and ruled lines, then cut thin links to the scene round it.
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    for (const auto& contour : contours) {
        const double area = cv::contourArea(contour);
        if (area < kMinBoardShare * pictureArea || area > kMaxBoardShare * pictureArea) {
            continue;
        }
        const std::vector<cv::Point> quad = quadOf(contour);
        const double quadArea = cv::contourArea(quad);
        if (quadArea <= 0 || area / quadArea < kMinFill || !cv::isContourConvex(quad)) {
            continue;
        }
        const auto corners = orderCorners(quad);
        if (cornerDeviation(corners) > kMaxCornerDeviation) {
            continue; // a board and some of the scene round it: straightened, its writing would shear
        }
        candidates.push_back({corners, quadArea, cv::boundingRect(quad)});
    }
}

double overlap(const cv::Rect& a, const cv::Rect& b)
{
    const double common = (a & b).area();
    const double either = a.area() + b.area() - common;
    return either > 0 ? common / either : 0.0;
}

// Heights of the character-like shapes of a board (dark writing on light), pixels.
std::vector<int> characterHeights(const cv::Mat& board)
{
    cv::Mat ink;
    const int block = std::max(15, (board.rows / 12) | 1);
    cv::adaptiveThreshold(board, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, 15);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<int> heights;
    const int minHeight = std::max(5, board.rows / 80);
    const int maxHeight = board.rows / 3;
    for (int i = 1; i < count; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (h < minHeight || h > maxHeight || w > 2 * h) {
            continue;
        }
        const double fill = double(area) / (double(w) * double(h));
        if (fill > 0.08 && fill < 0.9) {
            heights.push_back(h);
        }
    }
    return heights;
}

int medianOf(std::vector<int> values)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The height of a board's smaller writing (its labels): the lower quartile of its character heights,
// so that big values do not shrink the labels out of reach. Shapes below half the median height are
// dots and specks (a colon after a label, "." and grain), which would make the writing look small.
int smallWritingOf(std::vector<int> values)
{
    const int median = medianOf(values);
    std::erase_if(values, [&](int height) { return 2 * height < median; });
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 4), values.end());
    return values[values.size() / 4];
}

// The share of pixels within kGroundSpread of the most common level (the board's ground).
double groundShare(const cv::Mat& board)
{
    int histogram[256] = {};
    for (int y = 0; y < board.rows; ++y) {
        const uint8_t* row = board.ptr<uint8_t>(y);
        for (int x = 0; x < board.cols; ++x) {
            ++histogram[row[x]];
        }
    }
    // The most common level of a lightly smoothed histogram: grain spreads a plain ground over a few levels.
    int peak = 0;
    long peakCount = -1;
    for (int level = 0; level < 256; ++level) {
        long count = 0;
        for (int d = -4; d <= 4; ++d) {
            count += level + d >= 0 && level + d < 256 ? histogram[level + d] : 0;
        }
        if (count > peakCount) {
            peak = level;
            peakCount = count;
        }
    }
    long near = 0;
    for (int level = std::max(0, peak - kGroundSpread); level <= std::min(255, peak + kGroundSpread); ++level) {
        near += histogram[level];
    }
    return double(near) / double(board.total());
}

// How level rows of ink are at a turn of angle degrees: the sum of the squared ink of each row, which
// is largest when lines of writing and rules lie along the rows.
double rowSharpness(const cv::Mat& ink, double angle)
{
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(float(ink.cols) / 2, float(ink.rows) / 2), angle, 1.0);
    cv::Mat turned;
    cv::warpAffine(ink, turned, turn, ink.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat rows;
    cv::reduce(turned, rows, 1, cv::REDUCE_SUM, CV_64F);
    return rows.dot(rows);
}

// The angle of a board's writing (degrees, OpenCV's sense: turning the board by it sets the writing
// level): the turn at which its rows of ink are sharpest, first in whole degrees, then finer round the
// best. A board straightened from an outline that took in some of the scene round it still slopes, and
// lines that slope fall apart into words.
double writingAngle(const cv::Mat& board)
{
    cv::Mat small;
    const double scale = std::min(1.0, kSkewWidth / board.cols);
    cv::resize(board, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat ink;
    const int block = std::max(15, (small.rows / 12) | 1);
    cv::adaptiveThreshold(small, ink, 1, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, 15);
    double best = 0.0;
    double bestSharpness = rowSharpness(ink, 0.0);
    auto tryAngle = [&](double angle) {
        const double sharpness = rowSharpness(ink, angle);
        if (sharpness > bestSharpness) {
            best = angle;
            bestSharpness = sharpness;
        }
    };
    for (double angle = -kMaxResidualAngle; angle <= kMaxResidualAngle; angle += 1.0) {
        tryAngle(angle);
    }
    const double coarse = best;
    for (double angle = coarse - 0.8; angle <= coarse + 0.8; angle += 0.2) {
        tryAngle(angle);
    }
    return best;
}

// OpenCV's 3 × 3 matrix (row-major, column vectors) as Qt's (row vectors).
QTransform toQTransform(const cv::Mat& m)
{
    return QTransform(m.at<double>(0, 0), m.at<double>(1, 0), m.at<double>(2, 0), m.at<double>(0, 1),
                      m.at<double>(1, 1), m.at<double>(2, 1), m.at<double>(0, 2), m.at<double>(1, 2),
                      m.at<double>(2, 2));
}

std::optional<BoardPicture> straighten(const cv::Mat& full, const Candidate& candidate, double searchScale,
                                       const QPoint& regionOffset)
{
    std::array<cv::Point2f, 4> corners;
    for (size_t i = 0; i < 4; ++i) {
        corners[i] = candidate.corners[i] * float(1.0 / searchScale);
    }
    const auto length = [](cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); };
    const double width = std::max(length(corners[0], corners[1]), length(corners[3], corners[2]));
    const double height = std::max(length(corners[0], corners[3]), length(corners[1], corners[2]));
    if (width < 32 || height < 32) {
        return std::nullopt;
    }
    const float dx = float(width * kOutset);
    const float dy = float(height * kOutset);
    const cv::Point2f target[4] = {{dx, dy}, {float(width) - dx, dy}, {float(width) - dx, float(height) - dy},
                                   {dx, float(height) - dy}};
    const cv::Mat warp = cv::getPerspectiveTransform(corners.data(), target);
    cv::Mat board;
    cv::warpPerspective(full, board, warp, cv::Size(int(width), int(height)), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const double ground = groundShare(board);
    if (ground < kMinGroundShare) {
        return std::nullopt;
    }
    // Light writing on a dark board becomes dark print on a light one.
    if (cv::mean(board)[0] < 110.0) {
        cv::bitwise_not(board, board);
    }
    // Grain and JPEG blocks out, then the contrast evened out over the board (shadows, a gradient).
    cv::medianBlur(board, board, 3);
    cv::createCLAHE(1.5, cv::Size(8, 8))->apply(board, board);
    const std::vector<int> heights = characterHeights(board);
    if (int(heights.size()) < kMinCharacters) {
        return std::nullopt;
    }
    const double letter = smallWritingOf(heights);
    // Writing that still slopes is turned level round the board's middle.
    cv::Mat level = cv::Mat::eye(3, 3, CV_64F);
    if (const double angle = writingAngle(board); std::abs(angle) > kLevelAngle) {
        // Turned round its middle onto a canvas that holds all of it.
        cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(float(board.cols) / 2, float(board.rows) / 2), angle, 1.0);
        const double c = std::abs(std::cos(angle * M_PI / 180.0));
        const double s = std::abs(std::sin(angle * M_PI / 180.0));
        const cv::Size turned(int(std::ceil(board.cols * c + board.rows * s)), int(std::ceil(board.cols * s + board.rows * c)));
        turn.at<double>(0, 2) += (turned.width - board.cols) / 2.0;
        turn.at<double>(1, 2) += (turned.height - board.rows) / 2.0;
        cv::warpAffine(board, board, turn, turned, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        turn.copyTo(level.rowRange(0, 2));
    }
    // Small writing that the character shapes miss (labels a few pixels high on a distant board) still
    // reaches a readable size on a board no smaller than kMinBoardSide.
    double scale = std::max(kBoardLetterHeight / letter, kMinBoardSide / double(std::max(board.cols, board.rows)));
    scale = std::min(scale, kMaxBoardSide / double(std::max(board.cols, board.rows)));
    scale = std::clamp(scale, 0.25, 4.0);
    cv::Mat scaled;
    cv::resize(board, scaled, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);

    BoardPicture picture;
    picture.image = toGray(scaled);
    picture.letterHeight = letter * scale;
    picture.groundShare = ground;
    const cv::Mat toBoard = level * warp; // frame (region) pixels to the levelled board
    picture.toFrame = QTransform::fromScale(1.0 / scale, 1.0 / scale) * toQTransform(toBoard.inv()) *
                      QTransform::fromTranslate(regionOffset.x(), regionOffset.y());
    return picture;
}

} // namespace

// OpenCV runs its loops on a pool of its own, as large as the machine, whose threads wait for work by
// spinning: on a loaded machine they took the cores from everything else, recognition included. A board
// is small and the recognition pool already reads one picture per thread, so OpenCV works on the
// calling thread alone.
void useCallingThreadOnly()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(0); });
}

std::vector<BoardPicture> findBoards(const PixelBuffer& frame, const QRect& region, size_t maxBoards)
{
    useCallingThreadOnly();
    std::vector<BoardPicture> boards;
    const QRect inFrame = region.intersected(QRect(0, 0, frame.width(), frame.height()));
    const GrayImage luma = extractPlane(frame, inFrame, 1, GrayPlane::Luma);
    if (luma.isEmpty() || maxBoards == 0) {
        return boards;
    }
    const cv::Mat full = asMat(luma);
    const double scale = std::min(1.0, kSearchWidth / full.cols);
    cv::Mat search;
    cv::resize(full, search, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::GaussianBlur(search, search, cv::Size(5, 5), 0);
    const double area = double(search.total());

    std::vector<Candidate> candidates;
    cv::Mat mask;
    cv::threshold(search, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    collectCandidates(mask.clone(), area, candidates);
    cv::bitwise_not(mask, mask);
    collectCandidates(mask, area, candidates);
    for (double level : kBrightLevels) {
        cv::threshold(search, mask, level, 255, cv::THRESH_BINARY);
        collectCandidates(mask, area, candidates);
    }
    for (double level : kDarkLevels) {
        cv::threshold(search, mask, level, 255, cv::THRESH_BINARY_INV);
        collectCandidates(mask, area, candidates);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.area > b.area; });
    std::vector<Candidate> distinct;
    for (const Candidate& candidate : candidates) {
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const Candidate& kept) {
            return overlap(kept.bounds, candidate.bounds) > kSameBoard;
        });
        if (!seen) {
            distinct.push_back(candidate);
        }
        if (distinct.size() == kMaxCandidates) {
            break;
        }
    }
    for (const Candidate& candidate : distinct) {
        if (auto board = straighten(full, candidate, scale, inFrame.topLeft())) {
            boards.push_back(std::move(*board));
        }
    }
    // The plainest ground first: an outline that took in some of the scene round a board (the board and
    // the wall behind it) comes after the board itself.
    std::stable_sort(boards.begin(), boards.end(),
                     [](const BoardPicture& a, const BoardPicture& b) { return a.groundShare > b.groundShare; });
    if (boards.size() > maxBoards) {
        boards.resize(maxBoards);
    }
    return boards;
}

std::optional<BoardPicture> displayTextPicture(const PixelBuffer& frame, const QRect& region)
{
    useCallingThreadOnly();
    const QRect inFrame = region.intersected(QRect(0, 0, frame.width(), frame.height()));
    const GrayImage bright = extractPlane(frame, inFrame, 1, GrayPlane::BrightestRgb);
    if (bright.isEmpty()) {
        return std::nullopt;
    }
    const cv::Mat plane = asMat(bright);
    // Display text is brighter than what lies right round it: the white top-hat keeps strokes narrower
    // than its kernel and drops the picture's broad shapes.
    const int kernel = std::max(15, (plane.rows / 5) | 1);
    cv::Mat strokes;
    cv::morphologyEx(plane, strokes, cv::MORPH_TOPHAT, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernel, kernel)));
    cv::Mat ink;
    cv::threshold(strokes, ink, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Mat print;
    cv::bitwise_not(ink, print); // dark print on a light ground
    const std::vector<int> heights = characterHeights(print);
    if (heights.empty()) {
        return std::nullopt;
    }
    const double scale = std::clamp(kBoardLetterHeight / medianOf(heights), 0.5, 3.0);
    cv::Mat scaled;
    cv::resize(print, scaled, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat framed;
    constexpr int kMargin = 20; // Tesseract wants some ground round the writing
    cv::copyMakeBorder(scaled, framed, kMargin, kMargin, kMargin, kMargin, cv::BORDER_CONSTANT, cv::Scalar(255));
    BoardPicture picture;
    picture.image = toGray(framed);
    picture.letterHeight = medianOf(heights) * scale;
    picture.toFrame = QTransform::fromTranslate(-kMargin, -kMargin) * QTransform::fromScale(1.0 / scale, 1.0 / scale) *
                      QTransform::fromTranslate(inFrame.left(), inFrame.top());
    return picture;
}
