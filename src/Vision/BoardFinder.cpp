// Board finding with OpenCV: bright and dark regions of a reduced copy, their outlines as
// quadrilaterals, a perspective warp of the full-size picture, CLAHE and a character-size estimate.
#include "Vision/BoardFinder.h"

#include "Vision/GrayMat.h"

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
// A region is a board when it fills this much of the quadrilateral round it; a quadrilateral that much
// smaller than the region was drawn through its hull the wrong way.
constexpr double kMinFill = 0.82;
constexpr double kMaxFill = 1.2;
// A board held up before the camera shows its corners within this many degrees of right angles, also
// turned a little away; an outline whose corners are further off took in some of the scene round it.
constexpr double kMaxCornerDeviation = 20.0;
// Levels that separate a board from the scene round it: bright boards, then dark ones (besides Otsu's).
constexpr double kBrightLevels[] = {170, 200, 225};
constexpr double kDarkLevels[] = {45, 60, 75, 105};
// A dull colour: its largest and smallest of R, G, B at most this far apart (of 255).
constexpr double kDullSpread = 48;
// Two outlines are the same board when their bounding boxes overlap this much.
constexpr double kSameBoard = 0.8;
// The board is cut out with this share of its size added on each side: its outline, found on a reduced
// and smoothed copy, may lie a little inside its real edge, and writing often comes close to the edge.
constexpr double kOutset = 0.015;
// A board is mostly of one colour: this share of it lies within kGroundSpread of its most common level.
// The scene round it (a wall, a crowd, the sky through leaves) is not.
constexpr double kMinGroundShare = 0.5;
constexpr int kGroundSpread = 28;
// Writing stands further than kInkContrast from the ground, on at least kMinInkShare of a board.
constexpr int kInkContrast = 80;
constexpr double kMinInkShare = 0.005;
// Writing has reached its reading size at this share of kBoardLetterHeight.
constexpr double kReadableShare = 0.75;
// A board holds writing when this many character-like shapes stand on it.
constexpr int kMinCharacters = 4;
// Letters of a word: their heights within this ratio, their bottoms within this share of the taller and
// the gap between them within this many times its height.
constexpr double kAlikeHeight = 1.4;
constexpr double kBaselineShift = 0.3;
constexpr double kWordGap = 1.0;
// The board picture handed to Tesseract is no larger than this (pixels), which bounds its reading time.
constexpr double kMaxBoardSide = 1400.0;
constexpr double kMinBoardSide = 1000.0;
constexpr double kMaxLetterShare = 1.25;
// The slope of a board's writing is measured on a copy this wide (pixels).
constexpr double kSkewWidth = 400.0;
// A board's writing is turned level when it slopes more than this, and never by more than the other
// (degrees): the outline already straightened the board roughly.
constexpr double kLevelAngle = 0.8;
constexpr double kMaxResidualAngle = 12.0;
// A board's long lines (rules, edges) are looked for on a copy this wide (pixels), within this many
// degrees of level or upright, at least these shares of its width or height long. A board is squared
// when they are further than kSquareAngle off (degrees).
constexpr double kLineWidth = 640.0;
constexpr double kMaxLineAngle = 12.0;
constexpr double kMinLevelLine = 0.4;
constexpr double kMinUprightLine = 0.25;
constexpr double kSquareAngle = 0.25;
// The state of the random generator that samples edge points for them (any fixed one).
constexpr uint64_t kLineSeed = 0x2545F4914F6CDD1Dull;
// Pieces of such lines are at least this share of the board's smaller side long; pieces this near
// (pixels) are of one line. The outermost lines across (down) are this share of its height (width) apart.
constexpr double kMinLinePiece = 0.08;
constexpr double kSameLine = 4.0;
constexpr double kLinesApart = 0.3;
// A line's slope is this far at most from the steady turn of the board's others.
constexpr double kSlopeSpread = 0.012;
// Squaring moves the corners of a board's picture by less than this share of its size.
constexpr double kMaxCornerShift = 0.25;
// Lines this near the edges of the straightened picture (a share of its size) are the outline's own.
constexpr double kOutlineMargin = 0.04;
// The ground of a board picture is found on a copy reduced by this factor, its writing closed over
// with this kernel (pixels of the picture: wider than the strokes of big values), no darker than
// kDarkestGround. The darkest kInkShare of it becomes black, levels from kGroundWhite (of 255 for the
// ground) white.
constexpr double kGroundStep = 4.0;
constexpr double kGroundKernel = 44.0;
constexpr double kDarkestGround = 64.0;
constexpr double kInkShare = 0.01;
constexpr double kGroundWhite = 225.0;
// Ink lines at least this share of a board's width (height) long are rules, faded by this much towards
// white.
constexpr double kMinRule = 0.2;
constexpr double kRuleFade = 0.6;
// Boards tried for writing, largest first.
constexpr size_t kMaxCandidates = 6;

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

// The outline as four corners, two ways: for each corner of the smallest turned rectangle round its
// hull, the hull point furthest out towards it from the middle (where a board in perspective has its
// corners), and the hull point nearest to it (which leaves out a hand over an edge or a bump of the
// scene next to a corner better).
std::array<std::vector<cv::Point>, 2> quadsOf(const std::vector<cv::Point>& contour)
{
    std::vector<cv::Point> hull;
    cv::convexHull(contour, hull);
    const cv::RotatedRect rectangle = cv::minAreaRect(hull);
    cv::Point2f box[4];
    rectangle.points(box);
    std::array<std::vector<cv::Point>, 2> quads;
    for (const cv::Point2f& corner : box) {
        const cv::Point2f out = corner - rectangle.center;
        quads[0].push_back(*std::max_element(hull.begin(), hull.end(), [&](const cv::Point& a, const cv::Point& b) {
            return (cv::Point2f(a) - rectangle.center).dot(out) < (cv::Point2f(b) - rectangle.center).dot(out);
        }));
        quads[1].push_back(*std::min_element(hull.begin(), hull.end(), [&](const cv::Point& a, const cv::Point& b) {
            return std::hypot(a.x - corner.x, a.y - corner.y) < std::hypot(b.x - corner.x, b.y - corner.y);
        }));
    }
    return quads;
}

// The line through the outline's points along the side from a to b (the middle of it, away from the
// rounded corners), fitted so that a hand over the edge or a clapper's teeth count little. Point and
// direction; the side as given where too few points lie along it.
std::pair<cv::Point2f, cv::Point2f> sideLine(const std::vector<cv::Point>& contour, cv::Point2f a, cv::Point2f b)
{
    cv::Point2f origin = a;
    cv::Point2f along = b - a;
    const float length = std::hypot(along.x, along.y);
    if (length < 1.0f) {
        return {a, along};
    }
    along *= 1.0f / length;
    for (float tolerance : {std::max(3.0f, 0.04f * length), std::max(2.0f, 0.015f * length)}) {
        const cv::Point2f normal(-along.y, along.x);
        std::vector<cv::Point2f> points;
        for (const cv::Point& p : contour) {
            const cv::Point2f d = cv::Point2f(p) - origin;
            const float t = (cv::Point2f(p) - a).dot(b - a) / (length * length);
            if (t > 0.1f && t < 0.9f && std::abs(d.dot(normal)) < tolerance) {
                points.push_back(p);
            }
        }
        if (points.size() < 8) {
            break;
        }
        cv::Vec4f line;
        cv::fitLine(points, line, cv::DIST_HUBER, 0, 0.01, 0.01);
        cv::Point2f direction(line[0], line[1]);
        if (direction.dot(along) < 0) {
            direction = -direction;
        }
        origin = cv::Point2f(line[2], line[3]);
        along = direction;
    }
    return {origin, along};
}

// The corners of the outline where the lines fitted to its sides meet; a corner stays as found where
// they meet far from it (a side hidden or bent).
std::array<cv::Point2f, 4> fittedCorners(const std::vector<cv::Point>& contour, const std::array<cv::Point2f, 4>& corners)
{
    std::array<std::pair<cv::Point2f, cv::Point2f>, 4> sides;
    for (size_t i = 0; i < 4; ++i) {
        sides[i] = sideLine(contour, corners[i], corners[(i + 1) % 4]);
    }
    std::array<cv::Point2f, 4> fitted = corners;
    for (size_t i = 0; i < 4; ++i) {
        const auto& [p, u] = sides[(i + 3) % 4];
        const auto& [q, v] = sides[i];
        const float cross = u.x * v.y - u.y * v.x;
        if (std::abs(cross) < 0.2f) {
            continue;
        }
        const cv::Point2f d = q - p;
        const float s = (d.x * v.y - d.y * v.x) / cross;
        const cv::Point2f meet = p + u * s;
        const cv::Point2f shift = meet - corners[i];
        const cv::Point2f side = corners[(i + 1) % 4] - corners[i];
        if (std::hypot(shift.x, shift.y) < 0.08f * std::hypot(side.x, side.y)) {
            fitted[i] = meet;
        }
    }
    return fitted;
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
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    for (const auto& contour : contours) {
        const double area = cv::contourArea(contour);
        if (area < kMinBoardShare * pictureArea || area > kMaxBoardShare * pictureArea) {
            continue;
        }
        for (const std::vector<cv::Point>& quad : quadsOf(contour)) {
            const double quadArea = cv::contourArea(quad);
            if (quadArea <= 0 || area / quadArea < kMinFill || area / quadArea > kMaxFill || !cv::isContourConvex(quad)) {
                continue;
            }
            const auto corners = fittedCorners(contour, orderCorners(quad));
            if (cornerDeviation(corners) > kMaxCornerDeviation) {
                continue; // a board and some of the scene round it: straightened, its writing would shear
            }
            candidates.push_back({corners, quadArea, cv::boundingRect(quad)});
            break;
        }
    }
}

double overlap(const cv::Rect& a, const cv::Rect& b)
{
    const double common = (a & b).area();
    const double either = a.area() + b.area() - common;
    return either > 0 ? common / either : 0.0;
}

// The character-like shapes of a board (dark writing on light), pixels.
std::vector<cv::Rect> characterShapes(const cv::Mat& board)
{
    cv::Mat ink;
    const int block = std::max(15, (board.rows / 12) | 1);
    cv::adaptiveThreshold(board, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, 15);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<cv::Rect> shapes;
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
            shapes.emplace_back(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP), w, h);
        }
    }
    return shapes;
}

// The value that share of values lie below (values not empty).
int atShareOf(std::vector<int> values, double share)
{
    const auto at = values.begin() + std::ptrdiff_t(share * double(values.size()));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

int medianOf(std::vector<int> values) { return atShareOf(std::move(values), 0.5); }
int lowerQuartileOf(std::vector<int> values) { return atShareOf(std::move(values), 0.25); }

std::vector<int> heightsOf(const std::vector<cv::Rect>& shapes)
{
    std::vector<int> heights;
    for (const cv::Rect& shape : shapes) {
        heights.push_back(shape.height);
    }
    return heights;
}

// The height of a board's smaller writing (its labels) from the shapes that stand in a word: beside
// another of about their height on about their line. Grain and a grainy scene round a board make specks
// of every size, but seldom in rows. The lower quartile, so that big values do not shrink the labels
// out of reach; none when too few shapes stand in words.
std::optional<int> smallWordLettersOf(std::vector<cv::Rect> shapes)
{
    std::sort(shapes.begin(), shapes.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
    std::vector<bool> inWord(shapes.size(), false);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const cv::Rect& a = shapes[i];
        for (size_t j = i + 1; j < shapes.size() && shapes[j].x <= a.x + a.width + kWordGap * kAlikeHeight * a.height; ++j) {
            const cv::Rect& b = shapes[j];
            const double taller = std::max(a.height, b.height);
            const bool alike = taller <= kAlikeHeight * std::min(a.height, b.height);
            const bool sameLine = std::abs((a.y + a.height) - (b.y + b.height)) <= kBaselineShift * taller;
            const bool near = b.x - (a.x + a.width) <= kWordGap * taller;
            if (alike && sameLine && near) {
                inWord[i] = inWord[j] = true;
            }
        }
    }
    std::vector<int> heights;
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (inWord[i]) {
            heights.push_back(shapes[i].height);
        }
    }
    if (int(heights.size()) < kMinCharacters) {
        return std::nullopt;
    }
    return lowerQuartileOf(std::move(heights));
}

// The height of a board's smaller writing (its labels): the lower quartile of its character heights,
// so that big values do not shrink the labels out of reach. Shapes below half the median height are
// dots and specks (a colon after a label, "." and grain), which would make the writing look small.
int smallWritingOf(std::vector<int> values)
{
    const int median = medianOf(values);
    std::erase_if(values, [&](int height) { return 2 * height < median; });
    return lowerQuartileOf(std::move(values));
}

// How a board's levels lie: the share of its pixels within kGroundSpread of the most common level (its
// ground), and the share further than kInkContrast from it (writing, or the scene round it).
struct Levels {
    double ground = 0.0;
    double ink = 0.0;
};

// How many pixels of an 8-bit picture stand at each level.
std::array<long, 256> histogramOf(const cv::Mat& picture)
{
    std::array<long, 256> histogram{};
    for (int y = 0; y < picture.rows; ++y) {
        const uint8_t* row = picture.ptr<uint8_t>(y);
        for (int x = 0; x < picture.cols; ++x) {
            ++histogram[row[x]];
        }
    }
    return histogram;
}

Levels levelsOf(const cv::Mat& board)
{
    const std::array<long, 256> histogram = histogramOf(board);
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
    long far = 0;
    for (int level = 0; level < 256; ++level) {
        near += std::abs(level - peak) <= kGroundSpread ? histogram[level] : 0;
        far += std::abs(level - peak) > kInkContrast ? histogram[level] : 0;
    }
    return {double(near) / double(board.total()), double(far) / double(board.total())};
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

// Dark print on an even white ground: the ground (the picture with its writing closed over, on a reduced
// copy) divided out, then the levels between the darkest ink and a little below the ground stretched
// over the whole range. Grain and chalk dust on the ground turn white, grey strokes (chalk, a dry
// marker, light writing turned dark) turn black; the edges of strokes keep their shades.
void evenGround(cv::Mat& board)
{
    cv::Mat small;
    cv::resize(board, small, cv::Size(), 1.0 / kGroundStep, 1.0 / kGroundStep, cv::INTER_AREA);
    const int kernel = std::max(3, int(kGroundKernel / kGroundStep) | 1);
    cv::morphologyEx(small, small, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernel, kernel)));
    cv::GaussianBlur(small, small, cv::Size(5, 5), 0);
    cv::Mat ground;
    cv::resize(small, ground, board.size(), 0, 0, cv::INTER_LINEAR);
    cv::max(ground, kDarkestGround, ground);
    cv::Mat even;
    cv::divide(board, ground, even, 255.0);
    // The darkest ink: the level below which this share of the picture lies.
    const std::array<long, 256> histogram = histogramOf(even);
    const double darkest = kInkShare * double(even.total());
    int ink = 0;
    for (double below = histogram[0]; ink < 254 && below < darkest; below += histogram[++ink]) {
    }
    const double white = kGroundWhite;
    if (ink >= white - 40) {
        return; // no writing dark enough to stretch to
    }
    even.convertTo(board, CV_8U, 255.0 / (white - ink), -255.0 * ink / (white - ink));
}

// A board's rules (long straight ink lines across or down it) faded to a light grey that reading takes
// for ground: Tesseract reads a rule as a row of letters, or joins the writing over and under it into
// one line. They stay visible, so that a person (or a measurement) still sees where they are. Returns
// the rules' boxes in board pixels.
std::vector<QRect> fadeRules(cv::Mat& board)
{
    // Found on a copy of half the size: rules are long, a pixel more or less round them matters little.
    cv::Mat half;
    cv::resize(board, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    cv::Mat ink;
    cv::adaptiveThreshold(half, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 15, 15);
    cv::Mat across, down;
    cv::morphologyEx(ink, across, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(std::max(3, int(half.cols * kMinRule)), 1)));
    cv::morphologyEx(ink, down, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, std::max(3, int(half.rows * kMinRule)))));
    cv::Mat rules = across | down;
    cv::dilate(rules, rules, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    // Each rule by itself: one across and one down that meet are two walls, not one box over a cell.
    std::vector<QRect> boxes;
    for (const cv::Mat* lines : {&across, &down}) {
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(*lines, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        for (const auto& contour : contours) {
            const cv::Rect r = cv::boundingRect(contour);
            boxes.emplace_back(r.x * 2 - 1, r.y * 2 - 1, r.width * 2 + 2, r.height * 2 + 2);
        }
    }
    cv::resize(rules, rules, board.size(), 0, 0, cv::INTER_NEAREST);
    cv::Mat faded;
    board.convertTo(faded, -1, 1.0 - kRuleFade, 255.0 * kRuleFade);
    faded.copyTo(board, rules);
    return boxes;
}

// OpenCV's 3 × 3 matrix (row-major, column vectors) as Qt's (row vectors).
QTransform toQTransform(const cv::Mat& m)
{
    return QTransform(m.at<double>(0, 0), m.at<double>(1, 0), m.at<double>(2, 0), m.at<double>(0, 1),
                      m.at<double>(1, 1), m.at<double>(2, 1), m.at<double>(0, 2), m.at<double>(1, 2),
                      m.at<double>(2, 2));
}

// A long straight line of a straightened board (a rule, an edge, the edge of a clapper's stick), in
// its picture's pixels: one across it is y = at + slope · (x − middle x), one down it is
// x = at + slope · (y − middle y).
struct BoardLine {
    double at = 0.0;
    double slope = 0.0;
    double length = 0.0;
};

struct BoardLines {
    std::vector<BoardLine> across;
    std::vector<BoardLine> down;
};

// Pieces of one line (HoughLinesP breaks a rule where writing or another rule meets it) joined into
// one, fitted through their ends; those shorter than least in all are dropped. Coordinates are turned
// so that the line runs along x (down lines swap x and y). The longest pieces first: a piece joins the
// line whose fit passes within kSameLine of both its ends.
std::vector<BoardLine> joinedLines(std::vector<cv::Vec4f> pieces, cv::Point2f middle, double least)
{
    const auto lengthOf = [](const cv::Vec4f& p) { return std::hypot(p[2] - p[0], p[3] - p[1]); };
    std::sort(pieces.begin(), pieces.end(), [&](const cv::Vec4f& a, const cv::Vec4f& b) { return lengthOf(a) > lengthOf(b); });
    struct Joined {
        std::vector<cv::Point2f> ends;
        cv::Vec4f fit; // direction, point
        double length = 0.0;
    };
    std::vector<Joined> joined;
    const auto offLine = [](const cv::Vec4f& fit, cv::Point2f p) {
        return std::abs((p.x - fit[2]) * fit[1] - (p.y - fit[3]) * fit[0]);
    };
    for (const cv::Vec4f& piece : pieces) {
        const cv::Point2f a(piece[0], piece[1]);
        const cv::Point2f b(piece[2], piece[3]);
        auto line = std::find_if(joined.begin(), joined.end(), [&](const Joined& j) {
            return offLine(j.fit, a) < kSameLine && offLine(j.fit, b) < kSameLine;
        });
        if (line == joined.end()) {
            joined.push_back({});
            line = joined.end() - 1;
        }
        line->ends.push_back(a);
        line->ends.push_back(b);
        line->length += lengthOf(piece);
        cv::fitLine(line->ends, line->fit, cv::DIST_L2, 0, 0.01, 0.01);
    }
    std::vector<BoardLine> lines;
    for (const Joined& j : joined) {
        if (j.length >= least && std::abs(j.fit[0]) > 1e-6f) {
            const double slope = j.fit[1] / j.fit[0];
            lines.push_back({j.fit[3] + slope * (middle.x - j.fit[2]), slope, j.length});
        }
    }
    std::sort(lines.begin(), lines.end(), [](const BoardLine& a, const BoardLine& b) { return a.at < b.at; });
    return lines;
}

// The long lines of a board straightened from its outline (size its size; small a copy of it scaled
// by scale), within kMaxLineAngle of level or upright and
// away from the picture's edges, where the outline's own edges lie (level and upright by construction,
// they show nothing of how well it fitted). Letters' strokes are far shorter; the stripes of a clapper's
// stick are slanted.
BoardLines boardLines(cv::Mat small, double scale, cv::Size size)
{
    cv::GaussianBlur(small, small, cv::Size(3, 3), 0);
    cv::Mat edges;
    cv::Canny(small, edges, 40, 120);
    std::vector<cv::Vec4i> segments;
    const double shortest = kMinLinePiece * std::min(small.cols, small.rows);
    // HoughLinesP samples edge points with the thread's random generator: from a set state, a board is
    // straightened the same whatever the thread read before.
    cv::theRNG().state = kLineSeed;
    cv::HoughLinesP(edges, segments, 1, CV_PI / 180, int(shortest / 2), shortest, 8);
    const double most = std::tan(kMaxLineAngle * M_PI / 180.0);
    const double xMargin = kOutlineMargin * small.cols;
    const double yMargin = kOutlineMargin * small.rows;
    std::vector<cv::Vec4f> across, down; // down pieces with x and y swapped
    for (const cv::Vec4i& s : segments) {
        const cv::Vec4f piece = cv::Vec4f(float(s[0]), float(s[1]), float(s[2]), float(s[3])) * float(1.0 / scale);
        const double dx = s[2] - s[0];
        const double dy = s[3] - s[1];
        const double midX = (s[0] + s[2]) / 2.0;
        const double midY = (s[1] + s[3]) / 2.0;
        if (std::abs(dy) <= most * std::abs(dx) && midY > yMargin && midY < small.rows - yMargin) {
            across.push_back(dx > 0 ? piece : cv::Vec4f(piece[2], piece[3], piece[0], piece[1]));
        } else if (std::abs(dx) <= most * std::abs(dy) && midX > xMargin && midX < small.cols - xMargin) {
            down.push_back(dy > 0 ? cv::Vec4f(piece[1], piece[0], piece[3], piece[2])
                                  : cv::Vec4f(piece[3], piece[2], piece[1], piece[0]));
        }
    }
    const cv::Point2f middle(float(size.width) / 2, float(size.height) / 2);
    return {joinedLines(std::move(across), middle, kMinLevelLine * size.width),
            joinedLines(std::move(down), cv::Point2f(middle.y, middle.x), kMinUprightLine * size.height)};
}

// The first and the last of a board's lines across (or down), their slopes as a straight function of
// where they lie fitted to all of them, weighted by their lengths: in perspective a board's lines turn
// steadily from one side of it to the other. A line far off that (an edge of the scene, a row of
// writing) is dropped, the furthest off first. None where there are no lines.
std::optional<std::pair<BoardLine, BoardLine>> steadyLines(std::vector<BoardLine> lines)
{
    if (lines.empty()) {
        return std::nullopt;
    }
    const double middle = (lines.front().at + lines.back().at) / 2;
    for (;;) {
        double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const BoardLine& line : lines) {
            const double x = line.at - middle;
            sw += line.length;
            sx += line.length * x;
            sy += line.length * line.slope;
            sxx += line.length * x * x;
            sxy += line.length * x * line.slope;
        }
        const double determinant = sw * sxx - sx * sx;
        const double turn = lines.size() > 1 && determinant > 1e-9 * sw * sxx ? (sw * sxy - sx * sy) / determinant : 0.0;
        const double slope = (sy - turn * sx) / sw;
        const auto fitted = [&](const BoardLine& line) { return slope + turn * (line.at - middle); };
        const auto worst = std::max_element(lines.begin(), lines.end(), [&](const BoardLine& a, const BoardLine& b) {
            return std::abs(a.slope - fitted(a)) < std::abs(b.slope - fitted(b));
        });
        if (lines.size() > 2 && std::abs(worst->slope - fitted(*worst)) > kSlopeSpread) {
            lines.erase(worst);
            continue;
        }
        BoardLine first = lines.front();
        BoardLine last = lines.back();
        first.slope = fitted(first);
        last.slope = fitted(last);
        return std::pair{first, last};
    }
}

// Where a line across meets one down (picture pixels).
cv::Point2f meeting(const BoardLine& across, const BoardLine& down, cv::Point2f middle)
{
    const double x = (down.at + down.slope * (across.at - across.slope * middle.x - middle.y)) /
                     (1.0 - down.slope * across.slope);
    return {float(x), float(across.at + across.slope * (x - middle.x))};
}

// The mapping (3 × 3) that sets a board's long lines level and upright: its outermost lines across and
// down (the picture's sides where it has none down) enclose a rectangle of the board, which it maps onto
// a rectangle. An outline whose corners came from a clapper's stick or a hand straightens a board askew,
// in perspective: its rules slope, and differently from top to bottom. With one line across only, a
// turn; none where there is nothing to go by or all is square already.
std::optional<cv::Mat> squaring(const BoardLines& lines, cv::Size size)
{
    const cv::Point2f middle(float(size.width) / 2, float(size.height) / 2);
    const auto outermost = [](const std::vector<BoardLine>& found, double apart, BoardLine& first, BoardLine& last) {
        const auto steady = steadyLines(found);
        if (!steady) {
            return false;
        }
        first = steady->first;
        last = steady->second;
        return last.at - first.at >= apart;
    };
    BoardLine top, bottom, left, right;
    if (!outermost(lines.across, kLinesApart * size.height, top, bottom)) {
        if (lines.across.empty()) {
            return std::nullopt;
        }
        // One line across: a turn round the middle.
        const double angle = std::atan(lines.across.front().slope) * 180.0 / M_PI;
        if (std::abs(angle) < kSquareAngle) {
            return std::nullopt;
        }
        cv::Mat turn = cv::Mat::eye(3, 3, CV_64F);
        cv::getRotationMatrix2D(middle, angle, 1.0).copyTo(turn.rowRange(0, 2));
        return turn;
    }
    if (!outermost(lines.down, kLinesApart * size.width, left, right)) {
        // The picture's sides, leaning as the longest line down where there is one.
        const auto longest = std::max_element(lines.down.begin(), lines.down.end(),
                                              [](const BoardLine& a, const BoardLine& b) { return a.length < b.length; });
        const double lean = longest == lines.down.end() ? 0.0 : longest->slope;
        left = {0.0, lean, 0.0};
        right = {double(size.width), lean, 0.0};
    }
    const double most = std::tan(kSquareAngle * M_PI / 180.0);
    if (std::max({std::abs(top.slope), std::abs(bottom.slope), std::abs(left.slope), std::abs(right.slope)}) < most) {
        return std::nullopt;
    }
    const cv::Point2f now[4] = {meeting(top, left, middle), meeting(top, right, middle), meeting(bottom, right, middle),
                                meeting(bottom, left, middle)};
    const cv::Point2f square[4] = {{float(left.at), float(top.at)}, {float(right.at), float(top.at)},
                                   {float(right.at), float(bottom.at)}, {float(left.at), float(bottom.at)}};
    return cv::getPerspectiveTransform(now, square);
}

// The picture of the board round which warp was fitted, size its size: squared where its long lines
// show the outline straightened it askew. warp becomes the mapping from the frame to the picture.
cv::Mat warpSquared(const cv::Mat& full, cv::Mat& warp, cv::Size size)
{
    // Its lines are looked for on a smaller copy, straightened straight from the frame.
    const double scale = std::min(1.0, kLineWidth / size.width);
    cv::Mat reduce = cv::Mat::eye(3, 3, CV_64F);
    reduce.at<double>(0, 0) = reduce.at<double>(1, 1) = scale;
    cv::Mat small;
    const cv::Size smallSize(std::max(1, int(size.width * scale)), std::max(1, int(size.height * scale)));
    cv::warpPerspective(full, small, reduce * warp, smallSize, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const std::optional<cv::Mat> square = squaring(boardLines(small, scale, size), size);
    // A squaring that would move the picture's corners far took a wrong line for a rule: none then.
    const auto movesCornersFar = [&](const cv::Mat& mapping) {
        const std::vector<cv::Point2f> corners = {{0, 0}, {float(size.width), 0}, {float(size.width), float(size.height)},
                                                  {0, float(size.height)}};
        std::vector<cv::Point2f> squared;
        cv::perspectiveTransform(corners, squared, mapping);
        for (size_t i = 0; i < corners.size(); ++i) {
            if (std::abs(squared[i].x - corners[i].x) > kMaxCornerShift * size.width ||
                std::abs(squared[i].y - corners[i].y) > kMaxCornerShift * size.height) {
                return true;
            }
        }
        return false;
    };
    if (square && !movesCornersFar(*square)) {
        // The lines stay where they were, the picture keeps its size: the outline's edges stay near its
        // edges, so that what lies round the board (a clapper's stripes) is cut by them as before.
        warp = cv::Mat(*square * warp);
    }
    cv::Mat board;
    cv::warpPerspective(full, board, warp, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return board;
}

// The board of candidate straightened, if it is one; written tells whether it bears writing of a clear
// contrast (an empty patch of wall or sky does not).
std::optional<BoardPicture> straighten(const cv::Mat& full, const Candidate& candidate, double searchScale,
                                       const QPoint& regionOffset, bool& written)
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
    cv::Mat warp = cv::getPerspectiveTransform(corners.data(), target);
    cv::Mat board = warpSquared(full, warp, cv::Size(int(width), int(height)));
    const Levels levels = levelsOf(board);
    const double ground = levels.ground;
    written = levels.ink >= kMinInkShare;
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
    const std::vector<cv::Rect> shapes = characterShapes(board);
    if (int(shapes.size()) < kMinCharacters) {
        return std::nullopt;
    }
    // Small labels whose letters run together are no words of letters; shapes of at least half the size
    // of the words' letters are taken for such labels, smaller ones for grain.
    const int anyShapes = smallWritingOf(heightsOf(shapes));
    const int inWords = smallWordLettersOf(shapes).value_or(anyShapes);
    const double letter = 2 * anyShapes >= inWords ? std::min(anyShapes, inWords) : inWords;
    // Writing that still slopes is turned level round the board's middle: on a board without rules, and
    // on one whose outline took in a patch of the scene as dark as the board (a test signal's ramp
    // running into its corner), which its rules do not square.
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
    // Writing that was measured right grows no bigger than kMaxLetterShare of the size it was scaled
    // to meanwhile: Tesseract reads big values of a board already twice or three times its size badly.
    double scale = std::max(kBoardLetterHeight / letter,
                            std::min(kMinBoardSide / double(std::max(board.cols, board.rows)),
                                     kMaxLetterShare * kBoardLetterHeight / letter));
    scale = std::min(scale, kMaxBoardSide / double(std::max(board.cols, board.rows)));
    scale = std::clamp(scale, 0.25, 4.0);
    cv::Mat scaled;
    cv::resize(board, scaled, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);

    evenGround(scaled);
    const std::vector<QRect> rules = fadeRules(scaled);

    BoardPicture picture;
    picture.rules = rules;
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
    // A dark board is black, grey or a dull colour; the scene beside it may be as dark in a strong colour
    // (a red or blue wall, a test signal's bars). Its dull part alone is a candidate too.
    const int factor = std::max(1, int(full.cols / kSearchWidth));
    const GrayImage colourful = extractPlane(frame, inFrame, factor, GrayPlane::Colourfulness);
    cv::Mat dull;
    cv::resize(asMat(colourful), dull, search.size(), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(dull, dull, cv::Size(5, 5), 0);
    cv::threshold(dull, dull, kDullSpread, 255, cv::THRESH_BINARY_INV);
    const bool someColour = cv::countNonZero(dull) < int(dull.total());
    for (double level : kDarkLevels) {
        cv::threshold(search, mask, level, 255, cv::THRESH_BINARY_INV);
        if (someColour) {
            cv::Mat dullMask;
            cv::bitwise_and(mask, dull, dullMask);
            collectCandidates(dullMask, area, candidates);
        }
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
    std::vector<std::pair<BoardPicture, bool>> found; // with whether it bears clear writing
    for (const Candidate& candidate : distinct) {
        bool written = false;
        if (auto board = straighten(full, candidate, scale, inFrame.topLeft(), written)) {
            found.emplace_back(std::move(*board), written);
        }
    }
    // Boards with clear writing first (a plain patch of wall with some grain on it after them), the
    // plainest ground first among alike ones: an outline that took in some of the scene round a board (the
    // board and the wall behind it) comes after the board itself.
    // Among boards alike in that, those whose writing reached its reading size come first: shapes that
    // stay small on a picture as large as a board may become are grain or the scene's detail.
    const auto rank = [](const std::pair<BoardPicture, bool>& board) {
        return (board.second ? 2 : 0) + (board.first.letterHeight >= kReadableShare * kBoardLetterHeight ? 1 : 0);
    };
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        return rank(a) != rank(b) ? rank(a) > rank(b) : a.first.groundShare > b.first.groundShare;
    });
    for (auto& board : found) {
        if (boards.size() == maxBoards) {
            break;
        }
        boards.push_back(std::move(board.first));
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
    const std::vector<int> heights = heightsOf(characterShapes(print));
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
