/*
 * Draws shapes, lines and patterns on a grey surface and checks which pixels changed and to what.
 * Two checks recur: single pixels on either side of an edge, and countDifferent, which catches
 * stray pixels elsewhere. Pens handles the selecting and freeing of the drawing objects. The last
 * tests compare whole drawings, using new threads so that what one thread has drawn before cannot
 * affect the result it is compared with.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "surface_fixture.h"

using gdi_test::GdiPixel;
using gdi_test::Surface;

namespace {

// Opaque, whereas GDI drawing writes alpha 0, so a painted pixel differs from it whatever its
// colour.
constexpr uint32_t kBackground = 0xFF808080;

// Selects a pen and a brush for the length of a scope and takes ownership of both. Declare it
// after the Surface: it is then destroyed first, while the DC still exists. Stock objects may be
// passed too, as deleting one has no effect.
class Pens {
public:
    Pens(HDC dc, HPEN pen, HBRUSH brush) : dc_(dc), pen_(pen), brush_(brush) {
        oldPen_ = SelectObject(dc, pen);
        oldBrush_ = SelectObject(dc, brush);
    }
    ~Pens() {
        // The previous objects go back in before the deletes, so the DC is not left holding
        // deleted ones.
        SelectObject(dc_, oldPen_);
        SelectObject(dc_, oldBrush_);
        DeleteObject(pen_);
        DeleteObject(brush_);
    }

private:
    HDC dc_;
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ oldPen_;
    HGDIOBJ oldBrush_;
};

}  // namespace

TEST(Shapes, FillRectSetsColourAndClearsAlphaInsideOnly) {
    Surface s(10, 10, kBackground);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{2, 2, 6, 6};
    ASSERT_TRUE(FillRect(s.dc(), &r, red));
    EXPECT_EQ(s.at(2, 2), 0x00FF0000u);
    EXPECT_EQ(s.at(5, 5), 0x00FF0000u);
    EXPECT_EQ(s.at(6, 5), kBackground);
    EXPECT_EQ(s.at(5, 6), kBackground);
    // The rectangle 2..6 is 4 by 4 pixels.
    EXPECT_EQ(s.countDifferent(kBackground), 16);
    DeleteObject(red);
}

TEST(Shapes, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    Surface s(20, 20, kBackground);
    Pens p(s.dc(), CreatePen(PS_SOLID, 1, RGB(0, 0, 255)), CreateSolidBrush(RGB(0, 255, 0)));
    Rectangle(s.dc(), 2, 2, 10, 8);
    const uint32_t blue = GdiPixel(RGB(0, 0, 255)), green = GdiPixel(RGB(0, 255, 0));
    for (POINT pt : {POINT{2, 2}, POINT{9, 2}, POINT{2, 7}, POINT{9, 7}, POINT{5, 2}, POINT{9, 4}}) {
        EXPECT_EQ(s.at(pt.x, pt.y), blue) << pt.x << "," << pt.y;
    }
    EXPECT_EQ(s.at(5, 5), green);
    EXPECT_EQ(s.at(10, 5), kBackground);
    EXPECT_EQ(s.at(5, 8), kBackground);
    // The outline lies inside the rectangle, so pen and brush together change columns 2..9 and
    // rows 2..7 and no more.
    EXPECT_EQ(s.countDifferent(kBackground), 8 * 6);
}

TEST(Shapes, WithoutAPenTheFillLosesTheRightAndBottomEdges) {
    Surface s(20, 20, kBackground);
    Pens p(s.dc(), static_cast<HPEN>(GetStockObject(NULL_PEN)), CreateSolidBrush(RGB(0, 255, 0)));
    Rectangle(s.dc(), 2, 2, 10, 8);
    // One column and one row fewer than with a pen: columns 2..8 and rows 2..6 make 35 pixels.
    EXPECT_EQ(s.countDifferent(kBackground), 7 * 5);
    EXPECT_EQ(s.at(8, 6), GdiPixel(RGB(0, 255, 0)));
    EXPECT_EQ(s.at(9, 6), kBackground);
}

TEST(Shapes, EllipseAndRoundRectLeaveTheirCornersAlone) {
    Surface s(40, 20, kBackground);
    Pens p(s.dc(), CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 0, 255)));
    Ellipse(s.dc(), 0, 0, 20, 20);
    RoundRect(s.dc(), 20, 0, 40, 20, 10, 10);
    const uint32_t red = GdiPixel(RGB(255, 0, 0)), blue = GdiPixel(RGB(0, 0, 255));
    EXPECT_EQ(s.at(10, 10), blue);
    EXPECT_EQ(s.at(10, 0), red);
    EXPECT_EQ(s.at(0, 10), red);
    EXPECT_EQ(s.at(0, 0), kBackground);
    EXPECT_EQ(s.at(19, 19), kBackground);
    EXPECT_EQ(s.at(30, 10), blue);
    EXPECT_EQ(s.at(30, 0), red);
    EXPECT_EQ(s.at(20, 0), kBackground);
    EXPECT_EQ(s.at(39, 19), kBackground);
    EXPECT_EQ(s.at(20, 10), red);
}

TEST(Shapes, PieFillsTheWedgeCounterClockwiseFromTheFirstRadial) {
    Surface s(40, 40, kBackground);
    // The null pen keeps outline and radials out of the picture; one pixel in each quarter around
    // (20,20) is then checked.
    Pens p(s.dc(), static_cast<HPEN>(GetStockObject(NULL_PEN)), CreateSolidBrush(RGB(0, 0, 255)));
    // From the right (3 o'clock) to the top (12 o'clock): the upper right quarter.
    Pie(s.dc(), 0, 0, 40, 40, 40, 20, 20, 0);
    EXPECT_EQ(s.at(28, 12), GdiPixel(RGB(0, 0, 255)));
    EXPECT_EQ(s.at(12, 12), kBackground);
    EXPECT_EQ(s.at(28, 28), kBackground);
    EXPECT_EQ(s.at(12, 28), kBackground);
}

// The pattern's length is also the length of the line drawn, so a longer pattern tests more of the
// style's cycle.
struct PenStyleCase {
    int style;
    std::string pattern;  // one character a pixel along the line: '#' drawn, '.' not
};

// Lets gtest name a failing case by its style.
void PrintTo(const PenStyleCase& c, std::ostream* os) { *os << "style " << c.style; }

class PenStyles : public ::testing::TestWithParam<PenStyleCase> {};

TEST_P(PenStyles, OnePixelLinesFollowTheStylePatternAndStopBeforeTheEnd) {
    const PenStyleCase& c = GetParam();
    Surface s(64, 4, kBackground);
    Pens p(s.dc(), CreatePen(c.style, 1, RGB(0, 0, 0)), static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    SetBkMode(s.dc(), TRANSPARENT);
    MoveToEx(s.dc(), 0, 1, nullptr);
    LineTo(s.dc(), static_cast<int>(c.pattern.size()), 1);
    std::string seen;
    // The pen is black with alpha 0, so a drawn pixel is exactly 0 and anything else counts as a
    // gap.
    for (size_t x = 0; x < c.pattern.size(); ++x) seen += s.at(static_cast<int>(x), 1) == 0 ? '#' : '.';
    EXPECT_EQ(seen, c.pattern);
    // LineTo leaves out its end point.
    EXPECT_EQ(s.at(static_cast<int>(c.pattern.size()), 1), kBackground);
}

// Dashes are 18 on and 6 off, dots 3 and 3. The patterns with gaps run on past one full cycle to
// show that it starts again: dash-dot is 9, 6, 3, 6 and then the first 3 pixels of the next dash.
INSTANTIATE_TEST_SUITE_P(
    EachStyle, PenStyles,
    ::testing::Values(PenStyleCase{PS_SOLID, std::string(30, '#')},
                      PenStyleCase{PS_DASH, std::string(18, '#') + std::string(6, '.') + std::string(6, '#')},
                      PenStyleCase{PS_DOT, "###...###...###"},
                      PenStyleCase{PS_DASHDOT, std::string(9, '#') + "......###......###"},
                      PenStyleCase{PS_DASHDOTDOT, std::string(9, '#') + "...###...###...###"},
                      PenStyleCase{PS_NULL, std::string(12, '.')},
                      PenStyleCase{PS_INSIDEFRAME, std::string(12, '#')}));

TEST(Shapes, OpaqueBackgroundFillsTheGapsOfStyledLines) {
    Surface s(30, 3, kBackground);
    Pens p(s.dc(), CreatePen(PS_DOT, 1, RGB(0, 0, 0)), static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    SetBkMode(s.dc(), OPAQUE);
    SetBkColor(s.dc(), RGB(255, 255, 255));
    MoveToEx(s.dc(), 0, 1, nullptr);
    LineTo(s.dc(), 12, 1);
    // Pixels 0..2 are the first dot and 3..5 its gap, which takes the background colour, again
    // with alpha 0.
    EXPECT_EQ(s.at(1, 1), 0u);
    EXPECT_EQ(s.at(4, 1), 0x00FFFFFFu);
}

TEST(Shapes, WidePensCoverTheirWidthAcrossTheLine) {
    Surface s(50, 40, kBackground);
    Pens p(s.dc(), CreatePen(PS_SOLID, 5, RGB(0, 0, 0)), static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    POINT pts[] = {{10, 20}, {40, 20}};
    Polyline(s.dc(), pts, 2);
    // Five pixels centred on row 20 are rows 18 to 22. Column 25 is far from both ends, so their
    // caps play no part.
    for (int y = 18; y <= 22; ++y) EXPECT_EQ(s.at(25, y), 0u) << y;
    EXPECT_EQ(s.at(25, 16), kBackground);
    EXPECT_EQ(s.at(25, 24), kBackground);
}

TEST(Shapes, DiagonalPolylineTouchesEveryRowOnce) {
    Surface s(20, 20, kBackground);
    Pens p(s.dc(), CreatePen(PS_SOLID, 1, RGB(0, 0, 0)), static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
    POINT pts[] = {{0, 0}, {10, 10}, {10, 0}};
    Polyline(s.dc(), pts, 3);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.at(i, i), 0u) << i;
    EXPECT_EQ(s.at(10, 5), 0u);
    EXPECT_EQ(s.at(10, 0), kBackground);  // the very last point is not drawn
    // Ten pixels down the diagonal and ten up the column, from (10,10) to (10,1); the shared
    // corner counts once.
    EXPECT_EQ(s.countDifferent(kBackground), 20);
}

TEST(Shapes, InvertRectFlipsAllFourBytes) {
    Surface s(4, 4, 0xFF102030);
    RECT r{0, 0, 2, 4};
    ASSERT_TRUE(InvertRect(s.dc(), &r));
    // The alpha byte is inverted too: 0xFF becomes 0x00.
    EXPECT_EQ(s.at(1, 1), 0x00EFDFCFu);
    EXPECT_EQ(s.at(2, 1), 0xFF102030u);
}

TEST(Shapes, PatternBrushTilesFromTheBrushOrigin) {
    Surface pattern(2, 1);
    pattern.bits()[0] = 0xFFFF0000;
    pattern.bits()[1] = 0xFF0000FF;
    HBRUSH brush = CreatePatternBrush(pattern.bitmap());
    Surface s(6, 2, kBackground);
    RECT r{0, 0, 6, 2};
    FillRect(s.dc(), &r, brush);
    EXPECT_EQ(s.at(0, 0), 0x00FF0000u);
    EXPECT_EQ(s.at(1, 1), 0x000000FFu);
    // The tile is 2 wide, so column 4 falls on its first pixel again. The tile's alpha of 0xFF is
    // not carried over.
    EXPECT_EQ(s.at(4, 0), 0x00FF0000u);
    DeleteObject(brush);
}

namespace {

// A round rectangle with a pen of the given width, drawn with the DC's viewport origin and
// clip as given.
struct RoundRectCall {
    const char* name;
    // Used for both the width and the height of the corner ellipse.
    int corner;
    int penWidth;
    POINT origin;
    // In device units, as SelectClipRgn takes them, so the origin does not move it.
    RECT clip;  // empty: no clip
};

std::ostream& operator<<(std::ostream& os, const RoundRectCall& c) { return os << c.name; }

// Uses a new surface for each call and returns a copy of its pixels, since the surface ends with
// the function. Two calls can therefore affect each other only through what the drawing code
// itself keeps.
std::vector<uint32_t> Draw(const RoundRectCall& c) {
    Surface s(64, 48, kBackground);
    SetViewportOrgEx(s.dc(), c.origin.x, c.origin.y, nullptr);
    if (!IsRectEmpty(&c.clip)) {
        HRGN clip = CreateRectRgnIndirect(&c.clip);
        SelectClipRgn(s.dc(), clip);
        // The DC has its own copy of the clip by now.
        DeleteObject(clip);
    }
    Pens p(s.dc(), CreatePen(PS_SOLID, c.penWidth, RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 0, 255)));
    RoundRect(s.dc(), 4, 4, 56, 40, c.corner, c.corner);
    return std::vector<uint32_t>(s.bits(), s.bits() + 64 * 48);
}

// What the call draws on a thread that has drawn nothing before.
std::vector<uint32_t> DrawFresh(const RoundRectCall& c) {
    std::vector<uint32_t> pixels;
    // The join ends the thread's writing before the pixels are read.
    std::thread([&] { pixels = Draw(c); }).join();
    return pixels;
}

}  // namespace

// Shapes repainted alike reuse their coverage; a shape that differs from the last one in any
// way (corner, pen, origin, clip) still draws its own pixels.
TEST(Shapes, ARepeatedShapeDrawsWhatItDrawsTheFirstTime) {
    const RoundRectCall target{"target", 20, 1, POINT{0, 0}, RECT{}};
    const std::vector<uint32_t> fresh = DrawFresh(target);
    for (const RoundRectCall& before : {RoundRectCall{"same", 20, 1, POINT{0, 0}, RECT{}},
                                        RoundRectCall{"other corner", 30, 1, POINT{0, 0}, RECT{}},
                                        RoundRectCall{"wider pen", 20, 3, POINT{0, 0}, RECT{}},
                                        RoundRectCall{"moved origin", 20, 1, POINT{3, 2}, RECT{}},
                                        RoundRectCall{"clipped", 20, 1, POINT{0, 0}, RECT{10, 10, 30, 30}}}) {
        std::vector<uint32_t> again;
        // Both draws share one new thread, so "before" is the last thing drawn there when the
        // target comes. In the "same" case the second draw may reuse the first one's coverage and
        // must still match.
        std::thread([&] {
            Draw(before);
            again = Draw(target);
        }).join();
        // Compared as a bool, so that a failure does not print 3072 pixels.
        EXPECT_TRUE(again == fresh) << "after " << before;
    }
}

// A repaint clipped to a small area draws there exactly what the whole shape has, and nothing
// outside it.
TEST(Shapes, AClippedRoundRectIsTheSameRegionOfTheWholeOne) {
    const std::vector<uint32_t> whole = Draw(RoundRectCall{"whole", 20, 1, POINT{0, 0}, RECT{}});
    // The clips take in the top left corner, a stretch across the bottom edge, and a strip two
    // pixels wide along the left edge at x = 4.
    for (const RECT& clip : {RECT{0, 0, 12, 12}, RECT{20, 30, 50, 48}, RECT{3, 10, 5, 40}}) {
        const std::vector<uint32_t> part = Draw(RoundRectCall{"part", 20, 1, POINT{0, 0}, clip});
        int differences = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const POINT pt{x, y};
                // Outside the clip the background is expected even where the whole shape has
                // pixels.
                const uint32_t expected = PtInRect(&clip, pt) ? whole[y * 64 + x] : kBackground;
                differences += part[y * 64 + x] != expected;
            }
        }
        EXPECT_EQ(differences, 0) << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom;
    }
}
