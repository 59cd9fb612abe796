/*
 * Checks what a DC remembers and restores, how long GDI handles stay valid, and what the bitmaps,
 * surface DCs and display DC report about themselves. Drawing serves here mainly as evidence: a
 * pixel read back shows which brush, transform, origin or clip was in force. Most tests go through
 * the Win32 calls; the surface DC is made with platform::CreateSurfaceDc over memory the test
 * owns.
 */
#include <windows.h>

#include <platform/gdi_surface.h>

#include <gtest/gtest.h>

#include <set>

#include "surface_fixture.h"

using gdi_test::GdiPixel;
using gdi_test::Surface;

TEST(DcState, RestoreBringsBackObjectsClipOriginAndTransform) {
    Surface s(20, 20);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(s.dc(), red);
    // Set before the save, since SetWorldTransform below is refused in the default mode.
    SetGraphicsMode(s.dc(), GM_ADVANCED);

    // SaveDC returns the level it saved, counted from 1; that number is what RestoreDC takes
    // below.
    ASSERT_EQ(SaveDC(s.dc()), 1);
    SelectObject(s.dc(), blue);
    SetViewportOrgEx(s.dc(), 5, 6, nullptr);
    IntersectClipRect(s.dc(), 0, 0, 4, 4);
    XFORM scale{2, 0, 0, 2, 0, 0};
    ASSERT_TRUE(SetWorldTransform(s.dc(), &scale));
    SetTextColor(s.dc(), RGB(1, 2, 3));
    // A second level, so that restoring level 1 has to discard one above it.
    ASSERT_EQ(SaveDC(s.dc()), 2);

    ASSERT_TRUE(RestoreDC(s.dc(), 1));
    EXPECT_EQ(GetCurrentObject(s.dc(), OBJ_PEN), red);
    POINT origin{};
    GetViewportOrgEx(s.dc(), &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // Returns 0 when the DC has no clip, as was the case at the save.
    EXPECT_EQ(GetClipRgn(s.dc(), clip), 0);
    XFORM now{};
    GetWorldTransform(s.dc(), &now);
    EXPECT_FLOAT_EQ(now.eM11, 1.0f);
    EXPECT_EQ(GetTextColor(s.dc()), 0u);
    // Level 1 was consumed with everything above it.
    EXPECT_FALSE(RestoreDC(s.dc(), 1));
    // The stack is empty by now, so the relative form finds nothing either; 0 does not name a
    // level.
    EXPECT_FALSE(RestoreDC(s.dc(), -1));
    EXPECT_FALSE(RestoreDC(s.dc(), 0));
    DeleteObject(clip);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(DcState, RelativeRestoreUndoesOneLevel) {
    Surface s(4, 4);
    SetBkColor(s.dc(), RGB(1, 1, 1));
    SaveDC(s.dc());
    SetBkColor(s.dc(), RGB(2, 2, 2));
    SaveDC(s.dc());
    SetBkColor(s.dc(), RGB(3, 3, 3));
    // The saves captured colours 1 and 2 while 3 was current, so stepping back one level at a time
    // gives 2, then 1.
    ASSERT_TRUE(RestoreDC(s.dc(), -1));
    EXPECT_EQ(GetBkColor(s.dc()), RGB(2, 2, 2));
    ASSERT_TRUE(RestoreDC(s.dc(), -1));
    EXPECT_EQ(GetBkColor(s.dc()), RGB(1, 1, 1));
}

TEST(DcState, WorldTransformNeedsTheAdvancedModeAndScalesDrawing) {
    Surface s(20, 20);
    // Maps x to 2x + 1, so the logical rectangle 0..3 becomes device 1..7: pixel 6 is the last one
    // filled and 7 is untouched.
    XFORM scale{2, 0, 0, 2, 1, 1};
    EXPECT_FALSE(SetWorldTransform(s.dc(), &scale));
    SetGraphicsMode(s.dc(), GM_ADVANCED);
    ASSERT_TRUE(SetWorldTransform(s.dc(), &scale));
    // Leaving the advanced mode with a transform in force is refused.
    EXPECT_EQ(SetGraphicsMode(s.dc(), GM_COMPATIBLE), 0);
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    RECT r{0, 0, 3, 3};
    FillRect(s.dc(), &r, brush);
    EXPECT_EQ(s.at(1, 1), GdiPixel(RGB(0, 255, 0)));
    EXPECT_EQ(s.at(6, 6), GdiPixel(RGB(0, 255, 0)));
    EXPECT_EQ(s.at(7, 7), 0u);
    EXPECT_EQ(s.at(0, 0), 0u);
    DeleteObject(brush);
}

TEST(GdiHandles, DeletedHandlesNeverResolveAgain) {
    HBRUSH first = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(DeleteObject(first));
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_FALSE(DeleteObject(first));
    std::set<HBRUSH> seen;
    // RGB keeps the low byte of i, so colours repeat after 256 rounds while the handles must not.
    // Reusing a freed handle value would leave the set smaller than 3000.
    for (int i = 0; i < 3000; ++i) {
        HBRUSH b = CreateSolidBrush(RGB(i, 0, 0));
        EXPECT_NE(b, first);
        seen.insert(b);
        DeleteObject(b);
    }
    EXPECT_EQ(seen.size(), 3000u);
}

TEST(GdiHandles, ObjectsOfEachKindReportTheirType) {
    Surface s(2, 2);
    HPEN pen = CreatePen(PS_DASH, 1, 0);
    HBRUSH brush = CreateSolidBrush(0);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    HFONT font = CreateFontIndirectW(&lf);
    HRGN rgn = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    EXPECT_EQ(GetObjectType(rgn), static_cast<DWORD>(OBJ_REGION));
    EXPECT_EQ(GetObjectType(s.bitmap()), static_cast<DWORD>(OBJ_BITMAP));
    EXPECT_EQ(GetObjectType(s.dc()), static_cast<DWORD>(OBJ_MEMDC));
    LOGPEN lp{};
    // GetObjectW returns the number of bytes it wrote.
    ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
    DeleteObject(rgn);
}

TEST(GdiHandles, SelectedObjectOutlivesItsHandle) {
    Surface s(10, 10);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(s.dc(), brush);
    // Deletion succeeds while the brush is selected, and the DC goes on filling with it.
    ASSERT_TRUE(DeleteObject(brush));
    // Without an outline, the pixel checked below can only have come from the brush.
    SelectObject(s.dc(), GetStockObject(NULL_PEN));
    Rectangle(s.dc(), 0, 0, 5, 5);
    EXPECT_EQ(s.at(1, 1), GdiPixel(RGB(0, 0, 255)));
    // The stale value still comes back from the next selection, and resolves to nothing.
    EXPECT_EQ(SelectObject(s.dc(), old), brush);
}

TEST(Bitmaps, NewMemoryDcHoldsAMonochromePixelAndDrawsNothing) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBits, nullptr);
    RECT r{0, 0, 10, 10};
    // Reports success although the bitmap has no pixels to write; GetPixel then shows that there
    // is nothing to read.
    EXPECT_TRUE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    DeleteDC(dc);
}

TEST(Bitmaps, DibSectionsAreTopDown32BitWithVisiblePixels) {
    Surface s(7, 3, 0x11223344);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(s.bitmap(), sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(ds.dsBm.bmBits, s.bits());
    // Seven pixels of 4 bytes make 28 bytes a row; the negative height below marks the top row as
    // first in memory.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 28);
    EXPECT_EQ(ds.dsBmih.biHeight, -3);

    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 4;
    bmi.bmiHeader.biHeight = 4;  // bottom-up
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    // Starts out non-null so that the null seen afterwards must have been written by the failing
    // call.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    // Negative, thus top-down, so that the size is what gets it refused.
    bmi.bmiHeader.biHeight = -40000;  // beyond any surface
    EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(Bitmaps, SetPixelWritesColourWithoutAlpha) {
    Surface s(4, 4, 0xFF000000);
    EXPECT_EQ(SetPixel(s.dc(), 1, 2, RGB(10, 20, 30)), RGB(10, 20, 30));
    // Red 10, green 20 and blue 30 are 0x0A141E; the alpha byte, 0xFF before, becomes 0.
    EXPECT_EQ(s.at(1, 2), 0x000A141Eu);
    EXPECT_EQ(GetPixel(s.dc(), 1, 2), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(s.dc(), 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(s.dc(), -1, 0), CLR_INVALID);
}

TEST(SurfaceDc, DrawsAtItsOriginInsideItsVisibleRegion) {
    std::vector<uint32_t> pixels(30 * 20, 0xFF000000);
    // The last field is the row length in bytes, not pixels. The surface only points at the
    // vector, which has to outlive the DC.
    platform::GdiSurface surface{pixels.data(), 30, 20, 30 * 4};
    // Relative to the DC's origin: 0..8 lands on columns 10..18 and rows 5..13 of the surface.
    HRGN visible = CreateRectRgn(0, 0, 8, 8);
    HDC dc = platform::CreateSurfaceDc(surface, POINT{10, 5}, visible);
    ASSERT_NE(dc, nullptr);
    // Deleted before any drawing, so the DC must not need the caller's handle after its creation.
    DeleteObject(visible);
    // Reaches past the visible region and the surface on all sides, so the region alone decides
    // what turns white.
    RECT all{-10, -10, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    auto at = [&](int x, int y) { return pixels[y * 30 + x]; };
    EXPECT_EQ(at(10, 5), 0x00FFFFFFu);
    EXPECT_EQ(at(17, 12), 0x00FFFFFFu);
    EXPECT_EQ(at(18, 12), 0xFF000000u);
    EXPECT_EQ(at(9, 5), 0xFF000000u);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // Measured from the DC's origin, hence 8 and not 18.
    EXPECT_EQ(box.right, 8);
    // A surface DC is bound to its pixels, so selecting another bitmap is refused.
    EXPECT_FALSE(SelectObject(dc, CreateCompatibleBitmap(dc, 2, 2)));
    DeleteDC(dc);

    // A surface without pixels gets no DC.
    platform::GdiSurface empty{nullptr, 10, 10, 40};
    EXPECT_EQ(platform::CreateSurfaceDc(empty, POINT{0, 0}, nullptr), nullptr);
}

TEST(DisplayDc, MeasuresAndReportsTheScreen) {
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    SIZE size{};
    // No font was selected: the DC must be able to measure text with its default one.
    EXPECT_TRUE(GetTextExtentPoint32W(screen, L"abc", 3, &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(CreateDCW(L"PRINTER", nullptr, nullptr, nullptr), nullptr);
    DeleteDC(screen);
}
