/*
 * Draws into small 32-bit surfaces through their DCs and reads the raw pixels back, so the alpha
 * byte is checked along with the colour. Pixels read as 0xAARRGGBB, while RGB() puts red in the
 * low byte. Whole-byte results are compared exactly; blended ones go through ExpectNear, which
 * splits them with Channel. The tests build their own surfaces, so none depends on another having
 * run.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "surface_fixture.h"

using gdi_test::Surface;

namespace {

// Returns a signed int so that two channels can be subtracted without wrapping. Shifts 0, 8, 16
// and 24 give blue, green, red and alpha.
int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Compares byte by byte, because one step of alpha in the whole word would look like a difference
// of 0x01000000. The tolerance is inclusive.
void ExpectNear(uint32_t actual, uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        EXPECT_LE(std::abs(Channel(actual, shift) - Channel(expected, shift)), tolerance)
            << std::hex << actual << " vs " << expected;
    }
}

BLENDFUNCTION Blend(BYTE constant, BYTE format) { return BLENDFUNCTION{AC_SRC_OVER, 0, constant, format}; }

}  // namespace

TEST(Blit, SrcCopyCopiesAllFourBytes) {
    // Four pixels from 2 cover 2 to 5, so (5,5) is the last one copied and (6,6) the first left
    // alone.
    Surface src(4, 4, 0x80112233), dst(8, 8, 0xFF000000);
    ASSERT_TRUE(BitBlt(dst.dc(), 2, 2, 4, 4, src.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst.at(2, 2), 0x80112233u);
    EXPECT_EQ(dst.at(5, 5), 0x80112233u);
    EXPECT_EQ(dst.at(6, 6), 0xFF000000u);
}

TEST(Blit, OverlappingCopyWithinOneSurfaceReadsTheOriginal) {
    Surface s(6, 1);
    // Each pixel holds its own x. A naive copy from left to right would carry the 0 of the first
    // pixel all the way along.
    for (int x = 0; x < 6; ++x) s.bits()[x] = static_cast<uint32_t>(x);
    BitBlt(s.dc(), 1, 0, 5, 1, s.dc(), 0, 0, SRCCOPY);
    for (int x = 1; x < 6; ++x) EXPECT_EQ(s.at(x, 0), static_cast<uint32_t>(x - 1));
}

TEST(Blit, RasterOperationsWorkOnWholePixels) {
    struct Case {
        DWORD rop;
        uint32_t expected;
    } cases[] = {
        {SRCAND, 0xF0F00000u & 0xFF0F0F0Fu},
        {SRCPAINT, 0xF0F00000u | 0xFF0F0F0Fu},
        {SRCINVERT, 0xF0F00000u ^ 0xFF0F0F0Fu},
        {DSTINVERT, ~0xFF0F0F0Fu},
        {NOTSRCCOPY, ~0xF0F00000u},
        {BLACKNESS, 0u},
        {PATCOPY, 0x000000FFu},
    };
    Surface src(1, 1, 0xF0F00000);
    for (const Case& c : cases) {
        Surface dst(1, 1, 0xFF0F0F0F);
        // PATCOPY takes its result from this brush alone: blue lands in the low byte, with alpha
        // 0.
        HGDIOBJ old = SelectObject(dst.dc(), CreateSolidBrush(RGB(0, 0, 255)));
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, c.rop));
        EXPECT_EQ(dst.at(0, 0), c.expected) << std::hex << c.rop;
        // Selecting the old brush returns the one made above, which is deleted once it is out of
        // the DC.
        DeleteObject(SelectObject(dst.dc(), old));
    }
}

TEST(Blit, StretchBltRepeatsPixelsAndMirrorsNegativeWidths) {
    Surface src(2, 1);
    src.bits()[0] = 0xFF000001;
    src.bits()[1] = 0xFF000002;
    Surface dst(4, 2);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), 0xFF000001u);
    EXPECT_EQ(dst.at(1, 1), 0xFF000001u);
    EXPECT_EQ(dst.at(2, 0), 0xFF000002u);
    EXPECT_EQ(dst.at(3, 1), 0xFF000002u);
    // Starting at x = 4 with width -4 covers the same columns 3 down to 0, so the source appears
    // mirrored.
    ASSERT_TRUE(StretchBlt(dst.dc(), 4, 0, -4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), 0xFF000002u);
    EXPECT_EQ(dst.at(3, 0), 0xFF000001u);
}

TEST(Blit, AlphaBlendPutsPremultipliedPixelsOver) {
    Surface src(2, 2, 0x80800000);  // half-transparent red, premultiplied
    Surface dst(2, 2, 0xFF0000FF);  // opaque blue
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, Blend(255, AC_SRC_ALPHA)));
    // Source plus destination times (255 - 128) / 255: blue keeps 127 (0x7F), red stays 0x80 and
    // alpha is 128 + 127 = 255.
    ExpectNear(dst.at(1, 1), 0xFF80007F, 1);

    dst.fill(0x00000000);
    // The constant scales the premultiplied source as well: 128 * 128 / 255 is about 64, or 0x40,
    // in both alpha and red.
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, Blend(128, AC_SRC_ALPHA)));
    ExpectNear(dst.at(0, 0), 0x40400000, 1);

    // Without per-pixel alpha the constant alpha mixes every byte.
    Surface opaque(2, 2, 0xFFFF0000);
    dst.fill(0xFF0000FF);
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 2, opaque.dc(), 0, 0, 2, 2, Blend(128, 0)));
    ExpectNear(dst.at(0, 0), 0xFF80007F, 1);
}

TEST(Blit, AlphaBlendStretchesAndRefusesBadRectangles) {
    Surface src(1, 1, 0xFF00FF00);
    Surface dst(4, 4, 0);
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 1, 1, Blend(255, AC_SRC_ALPHA)));
    EXPECT_EQ(dst.countDifferent(0xFF00FF00), 0);
    // Refused in turn: a source wider than its surface, a negative source origin, and overlapping
    // rectangles within one surface.
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 2, 1, Blend(255, AC_SRC_ALPHA)));
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), -1, 0, 1, 1, Blend(255, AC_SRC_ALPHA)));
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, dst.dc(), 1, 1, 2, 2, Blend(255, AC_SRC_ALPHA)));
    // The first field is the blend operation, and 1 is not AC_SRC_OVER.
    BLENDFUNCTION bad{1, 0, 255, AC_SRC_ALPHA};
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1, bad));
}

TEST(Blit, GradientFillWritesColourAndAlphaAlongItsAxis) {
    Surface s(11, 11, 0);
    // Vertex colours have 16 bits a channel, the high byte being the one that shows: opaque blue
    // runs to red at alpha 0x80.
    TRIVERTEX v[2] = {{0, 0, 0x0000, 0x0000, 0xFF00, 0xFF00}, {11, 11, 0xFF00, 0x0000, 0x0000, 0x8000}};
    GRADIENT_RECT mesh{0, 1};
    ASSERT_TRUE(GradientFill(s.dc(), v, 2, &mesh, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(s.at(0, 5), 0xFF0000FFu);
    EXPECT_EQ(s.at(0, 0), s.at(0, 10));
    // Column 10 lies 10/11 of the way along: red is about 232, blue 23 and alpha 255 - 127 * 10 /
    // 11, about 140.
    uint32_t last = s.at(10, 5);
    EXPECT_GT(Channel(last, 16), 220);
    EXPECT_LT(Channel(last, 0), 35);
    EXPECT_NEAR(Channel(last, 24), 0x8F, 12);
    ASSERT_TRUE(GradientFill(s.dc(), v, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(s.at(0, 0), s.at(10, 0));
    EXPECT_GT(Channel(s.at(5, 10), 16), 220);
    // Two vertices have indices 0 and 1, so 2 points past them.
    GRADIENT_RECT outOfRange{0, 2};
    EXPECT_FALSE(GradientFill(s.dc(), v, 2, &outOfRange, 1, GRADIENT_FILL_RECT_H));
}

TEST(Clipping, FillsStayInsideAComplexClipRegion) {
    Surface s(40, 40, 0xFF000000);
    HRGN ellipse = CreateEllipticRgn(0, 0, 40, 40);
    HRGN hole = CreateRectRgn(15, 15, 25, 25);
    CombineRgn(ellipse, ellipse, hole, RGN_DIFF);
    // The DC takes a copy, so the ellipse stays usable for the check below and is still ours to
    // delete.
    ASSERT_EQ(SelectClipRgn(s.dc(), ellipse), COMPLEXREGION);
    RECT all{0, 0, 40, 40};
    FillRect(s.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(s.at(5, 20), 0x00FFFFFFu);
    EXPECT_EQ(s.at(20, 20), 0xFF000000u);
    EXPECT_EQ(s.at(1, 1), 0xFF000000u);
    EXPECT_EQ(s.at(38, 38), 0xFF000000u);
    // Each pixel changed exactly where the region says.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(s.at(x, y) == 0x00FFFFFFu, PtInRegion(ellipse, x, y) != 0) << x << "," << y;
        }
    }
    // Blits and blends obey the same clip.
    Surface src(40, 40, 0xFF0000FF);
    s.fill(0);
    BitBlt(s.dc(), 0, 0, 40, 40, src.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(s.at(20, 20), 0u);
    EXPECT_EQ(s.at(5, 20), 0xFF0000FFu);
    DeleteObject(ellipse);
    DeleteObject(hole);
}

TEST(Clipping, ExcludeAndIntersectWorkInLogicalCoordinates) {
    Surface s(20, 20, 0);
    // With this origin the logical clip 0..10 is device 5..15, and the excluded 2..4 is device
    // 7..9.
    SetViewportOrgEx(s.dc(), 5, 5, nullptr);
    IntersectClipRect(s.dc(), 0, 0, 10, 10);
    ExcludeClipRect(s.dc(), 2, 2, 4, 4);
    RECT box{};
    EXPECT_EQ(GetClipBox(s.dc(), &box), COMPLEXREGION);
    // The box comes back in logical units: left is 0, not 5.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 10);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(s.dc(), clip), 1);
    EXPECT_TRUE(PtInRegion(clip, 5, 5));  // device coordinates
    EXPECT_FALSE(PtInRegion(clip, 8, 8));
    // In device units this is 0..20, the whole surface, so the clip alone limits the fill.
    RECT all{-5, -5, 15, 15};
    FillRect(s.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(s.at(5, 5), 0x00FFFFFFu);
    EXPECT_EQ(s.at(7, 7), 0u);
    EXPECT_EQ(s.at(15, 15), 0u);
    DeleteObject(clip);
}
