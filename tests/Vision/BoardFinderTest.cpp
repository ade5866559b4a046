// Finding and straightening boards: a clapperboard held up turned and in perspective comes out with its
// rules level, whatever its colours, though the striped stick above it makes its outline uneven.
#include "Vision/BoardFinder.h"
#include "Vision/GrayMat.h"
#include "Vision/TextPictures.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace TextPictures;

namespace {

struct HeldBoard {
    const char* name;
    double rotation;    // degrees
    double perspective; // how much the right side is shorter than the left, a share of the height
    bool darkBoard;
    int grain = 0; // grain over the whole picture: ± this much on every pixel
};

void PrintTo(const HeldBoard& held, std::ostream* out) { *out << held.name; }

// The clapperboard turned and in perspective round the middle of a busy picture.
QImage heldUp(const HeldBoard& held, QSize size)
{
    QImage picture = busyBackground(size, 11);
    const QImage board = clapperboard({QStringLiteral("27"), QStringLiteral("4"), held.darkBoard});
    holdUp(picture, board, QPointF(size.width() / 2.0, size.height() / 2.0), size.width() * 0.45, held.rotation,
           held.perspective);
    if (held.grain > 0) {
        QRandomGenerator random(5);
        addGrain(picture, held.grain, random);
    }
    return picture;
}

// The slopes (degrees) of the long level lines inside a straightened board: its rules and the edge of
// the stick, at least 40 % of its width long, away from its edges.
std::vector<double> ruleSlopes(const GrayImage& image)
{
    const cv::Mat whole = asMat(image);
    const cv::Mat inside = whole(cv::Rect(image.width / 20, image.height / 20, image.width * 9 / 10, image.height * 9 / 10));
    cv::Mat edges;
    cv::Canny(inside, edges, 60, 160);
    std::vector<cv::Vec4i> segments;
    cv::HoughLinesP(edges, segments, 1, CV_PI / 720, 80, 0.4 * inside.cols, 6);
    std::vector<double> slopes;
    for (const cv::Vec4i& s : segments) {
        const double angle = std::atan2(double(s[3] - s[1]), double(s[2] - s[0])) * 180.0 / M_PI;
        const double level = angle > 90 ? angle - 180 : angle < -90 ? angle + 180 : angle;
        if (std::abs(level) < 15) {
            slopes.push_back(level);
        }
    }
    return slopes;
}

// The board whose middle lies in the middle of the picture, or none.
const BoardPicture* boardInTheMiddle(const std::vector<BoardPicture>& boards, QSize size)
{
    for (const BoardPicture& board : boards) {
        const QPointF middle = board.toFrame.map(QPointF(board.image.width / 2.0, board.image.height / 2.0));
        if (std::hypot(middle.x() - size.width() / 2.0, middle.y() - size.height() / 2.0) < 80) {
            return &board;
        }
    }
    return nullptr;
}

// The board found in the middle of a 1920 × 1080 picture of held, or none.
std::optional<BoardPicture> boardFoundInTheMiddle(const HeldBoard& held)
{
    const QSize size(1920, 1080);
    const PixelBufferRef frame = imageToUyvy(heldUp(held, size));
    const std::vector<BoardPicture> boards = findBoards(*frame, QRect(QPoint(0, 0), size), 4);
    const BoardPicture* board = boardInTheMiddle(boards, size);
    return board ? std::optional<BoardPicture>(*board) : std::nullopt;
}

// The level below which the given share of a picture lies.
int levelBelow(const GrayImage& image, double share)
{
    std::vector<uint8_t> levels = image.pixels;
    const auto at = levels.begin() + std::ptrdiff_t(share * double(levels.size()));
    std::nth_element(levels.begin(), at, levels.end());
    return *at;
}

class StraightenedBoard : public ::testing::TestWithParam<HeldBoard> {};

} // namespace

// The board in the middle of the picture is found, and its rules (two across the board, the edge of
// the stick) lie level in the straightened picture within 0.7°: sloping rows of writing fall apart
// into words.
TEST_P(StraightenedBoard, RulesComeOutLevel)
{
    const auto held = boardFoundInTheMiddle(GetParam());
    ASSERT_TRUE(held) << "no board in the middle";
    const std::vector<double> slopes = ruleSlopes(held->image);
    ASSERT_GE(slopes.size(), 2u) << "the rules were not seen";
    for (double slope : slopes) {
        EXPECT_LT(std::abs(slope), 0.7) << "a rule slopes by " << slope << "°";
    }
    EXPECT_NEAR(held->letterHeight, kBoardLetterHeight, kBoardLetterHeight * 0.35);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, StraightenedBoard,
    ::testing::Values(HeldBoard{"TurnedLight", 5.0, 0.08, false}, HeldBoard{"TurnedDark", 5.0, 0.08, true},
                      HeldBoard{"OtherWayLight", -6.0, 0.06, false}, HeldBoard{"OtherWayDark", -6.0, 0.06, true},
                      HeldBoard{"FlatOnLight", 2.0, 0.0, false}),
    [](const ::testing::TestParamInfo<HeldBoard>& info) { return std::string(info.param.name); });

// Whatever the board's colours, its picture is dark print on a white ground: most of it (the ground,
// grain and all) white, its writing black. Grey ground or grey strokes (chalk on a dark board turned
// over) read badly.
TEST_P(StraightenedBoard, WritingComesOutDarkOnWhite)
{
    const auto held = boardFoundInTheMiddle(GetParam());
    ASSERT_TRUE(held) << "no board in the middle";
    EXPECT_GE(levelBelow(held->image, 0.5), 245) << "the ground is grey";
    EXPECT_LE(levelBelow(held->image, 0.01), 60) << "the writing is grey";
}

// The virtual card's dark slate over its test signal: the red and blue bars beside it are as dark as the
// board, and an outline of all three, straightened, shears the writing. The board alone (16:9) comes
// first, not that outline (far wider).
TEST(BoardFinder, DarkBoardBesideBarsAsDarkComesOutAlone)
{
    const QImage picture(QStringLiteral(TK_TEST_DATA "/slates/12_4_testsignal.png"));
    ASSERT_FALSE(picture.isNull());
    const PixelBufferRef frame = imageToUyvy(picture);
    const auto boards = findBoards(*frame, picture.rect(), 2);
    ASSERT_FALSE(boards.empty());
    const double proportion = double(boards[0].image.width) / boards[0].image.height;
    EXPECT_NEAR(proportion, 16.0 / 9.0, 0.12);
}

// Grain all over the picture: specks on the scene round the board, cut out with it, are no letters, and
// the board's writing is scaled to its reading size all the same.
TEST(BoardFinder, GrainIsNoWriting)
{
    for (const HeldBoard& held : {HeldBoard{"Grainy", -4.0, 0.04, false, 14}, HeldBoard{"VeryGrainy", 3.0, 0.0, false, 20}}) {
        const auto board = boardFoundInTheMiddle(held);
        ASSERT_TRUE(board) << held.name << ": no board in the middle";
        EXPECT_NEAR(board->letterHeight, kBoardLetterHeight, kBoardLetterHeight * 0.35) << held.name;
    }
}
