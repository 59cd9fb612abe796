/*
 * Draws text, shapes, gradients, clears and blits through a render target and checks the exact or
 * nearly exact pixels, with most care for the alpha channel, which plain GDI drawing does not
 * maintain. The usual path is to make a target, preset its pixels with Fill, set origin, clip or
 * pen, draw, and read the bitmap back. Drawing colours are 0xAABBGGRR while stored pixels are
 * 0xAARRGGBB, so red and blue swap places between a call and its check. Two tests at the end
 * exercise the drawing helpers without a target.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "DrawingUtils.h"
#include "render_fixture.h"

using namespace LOOM;
using render_test::RenderTest;

namespace {

int Alpha(uint32_t p) { return static_cast<int>(p >> 24); }

}  // namespace

TEST_F(RenderTest, HalfAlphaTextTouchesOnlyItsGlyphs) {
    IRenderTarget* t = Target(120, 40);
    t->SetTextColor(0x80FFFFFF);  // white, alpha 128
    RECT r{10, 5, 110, 35};
    ASSERT_EQ(t->DrawText(L"Brimsel", -1, &r, DT_SINGLELINE | DT_VCENTER), S_OK);
    int glyphPixels = 0, maxAlpha = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            uint32_t p = Pixel(x, y);
            bool inside = x >= 10 && x < 110 && y >= 5 && y < 35;
            // The target starts out as zero, so a value other than 0 outside the text rectangle
            // means that the drawing spilled over.
            if (!inside) ASSERT_EQ(p, 0u) << x << "," << y;
            if (p) ++glyphPixels;
            maxAlpha = std::max(maxAlpha, Alpha(p));
        }
    }
    EXPECT_GT(glyphPixels, 50);
    // A pixel fully covered by a glyph ends at the alpha of the text colour, and no pixel may go
    // above it.
    EXPECT_NEAR(maxAlpha, 128, 1);
}

TEST_F(RenderTest, TextLeavesTheTargetAlphaAroundIt) {
    IRenderTarget* t = Target(100, 30);
    Fill(0x40102030);
    t->SetTextColor(0xFF000000);
    RECT r{0, 0, 100, 30};
    t->DrawText(L"Tx", 2, &r, DT_SINGLELINE);
    EXPECT_EQ(Pixel(99, 29), 0x40102030u);
    // Of 3000 pixels more than 2000 must stay as filled, so the background is not touched, and
    // fewer than 3000, so some text was drawn.
    EXPECT_GT(Count(0x40102030u), 2000);
    EXPECT_LT(Count(0x40102030u), 3000);
    // Drawn pixels are opaque: the layer blends them in at the text's full alpha.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 100; ++x) {
            uint32_t p = Pixel(x, y);
            if (p != 0x40102030u) ASSERT_EQ(Alpha(p), 255) << x << "," << y;
        }
    }
}

// Opaque text over opaque pixels goes straight into the bitmap; over anything else through a
// layer. Both give the same glyph pixels, also when moved by the origin and cut by a clip.
TEST_F(RenderTest, OpaqueTextLooksTheSameWithAndWithoutALayer) {
    auto draw = [&](uint32_t corner) {
        IRenderTarget* t = Target(120, 40);
        Fill(0xFF2E8B57);
        // One pixel that is not quite opaque sends the text through the layer.
        static_cast<uint32_t*>(TargetBitmap()->GetPixelBuffer())[0] = corner;
        t->SetTextColor(0xFFFFFFFF);
        t->OffsetViewportOrg(3, 2, nullptr);
        // The origin is already moved by 3, so this clip covers columns 3 to 62 of the bitmap;
        // column 63 is the first one outside.
        RECT clip{0, 0, 60, 40};
        t->PushClipRect(&clip, RGN_AND);
        // With the origin at (3, 2) this rectangle is the whole 120 x 40 target.
        RECT r{-3, -2, 117, 38};
        EXPECT_EQ(t->DrawText(L"Brimsel Äg", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER), S_OK);
        t->PopClip();
        const auto* bits = static_cast<const uint32_t*>(TargetBitmap()->GetPixelBits());
        // The pixels are copied because the next call of draw releases this target.
        return std::vector<uint32_t>(bits, bits + 120 * 40);
    };
    std::vector<uint32_t> direct = draw(0xFF2E8B57), layered = draw(0xFE2E8B57);
    // The corner pixel differs by design between the two runs, so it is taken out of the
    // comparison.
    direct[0] = layered[0] = 0;
    EXPECT_EQ(direct, layered);
    int glyphs = 0, outsideClip = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            const uint32_t p = direct[static_cast<size_t>(y) * 120 + x];
            if (y + x == 0 || p == 0xFF2E8B57u) continue;
            ++glyphs;
            outsideClip += x >= 63;
            ASSERT_EQ(Alpha(p), 255) << x << "," << y;
        }
    }
    EXPECT_GT(glyphs, 50);
    EXPECT_EQ(outsideClip, 0);
}

TEST_F(RenderTest, MeasuringAndEmptyTexts) {
    IRenderTarget* t = Target(50, 50);
    RECT r{5, 5, 200, 200};
    ASSERT_EQ(t->DrawText(L"Wide text", -1, &r, DT_SINGLELINE | DT_CALCRECT), S_OK);
    SIZE size{};
    t->MeasureText(L"Wide text", -1, &size);
    // DT_CALCRECT changes the rectangle instead of drawing, and its size must agree with
    // MeasureText.
    EXPECT_EQ(r.right - r.left, size.cx);
    EXPECT_EQ(r.bottom - r.top, size.cy);
    // DrawTextW cannot measure a missing text: the rectangle collapses to its corner.
    RECT bad{5, 5, 200, 200};
    ASSERT_EQ(t->DrawText(nullptr, 3, &bad, DT_CALCRECT), S_OK);
    EXPECT_EQ(bad.right, 5);
    EXPECT_EQ(bad.bottom, 5);
    RECT empty{0, 0, 50, 50};
    EXPECT_EQ(t->DrawText(L"ignored", 0, &empty, 0), S_OK);
    EXPECT_EQ(Count(0u), 2500);
}

TEST_F(RenderTest, FillsAndFramesKeepAlphaRight) {
    IRenderTarget* t = Target(40, 40);
    RECT r{2, 2, 12, 12};
    t->FillSolidRect(&r, 0xFF0000FF);  // red
    EXPECT_EQ(Pixel(2, 2), 0xFFFF0000u);
    // Right and bottom are exclusive: a rectangle from 2 to 12 fills pixels 2 to 11.
    EXPECT_EQ(Pixel(11, 11), 0xFFFF0000u);
    EXPECT_EQ(Pixel(12, 12), 0u);
    RECT half{20, 2, 30, 12};
    t->FillSolidRect(&half, 0x8000FF00);  // green at alpha 128
    // Full green at alpha 128 over an empty target is stored multiplied by alpha, so green and
    // alpha both come out near 128.
    EXPECT_NEAR(static_cast<int>((Pixel(25, 5) >> 8) & 0xFF), 128, 1);
    EXPECT_NEAR(Alpha(Pixel(25, 5)), 128, 1);

    // The outline keeps the alpha that was under it.
    Fill(0x80000000);
    RECT frame{10, 10, 30, 30};
    ASSERT_EQ(t->DrawRectangle(&frame), S_OK);
    EXPECT_EQ(Pixel(10, 10), 0x80000000u);
    EXPECT_EQ(Pixel(29, 10), 0x80000000u);
    IPen* pen = nullptr;
    t->CreatePen(PS_SOLID, 0xFFFFFFFF, 1, &pen);
    t->SelectObject(pen, nullptr);
    // The test gives up its reference right after selecting; the target must keep the pen alive
    // for the outline below.
    pen->Release();
    t->DrawRectangle(&frame);
    // The outline writes the colour bytes as they are and leaves alpha at 0x80, so white is not
    // multiplied here.
    EXPECT_EQ(Pixel(10, 10), 0x80FFFFFFu);
    // A one-pixel outline covers exactly the rectangle's edge pixels, as a fill of it would.
    EXPECT_EQ(Pixel(29, 29), 0x80FFFFFFu);
    EXPECT_EQ(Pixel(29, 20), 0x80FFFFFFu);
    EXPECT_EQ(Pixel(20, 29), 0x80FFFFFFu);
    // (30, 30) lies just outside the exclusive corner and (28, 28) just inside the outline;
    // neither may change.
    EXPECT_EQ(Pixel(30, 30), 0x80000000u);
    EXPECT_EQ(Pixel(28, 28), 0x80000000u);
    EXPECT_EQ(Pixel(20, 20), 0x80000000u);
}

TEST_F(RenderTest, EllipsesArcsAndLines) {
    IRenderTarget* t = Target(60, 60);
    RECT r{0, 0, 40, 40};
    t->FillSolidEllipse(&r, 0xFFFF0000);  // blue
    EXPECT_EQ(Pixel(20, 20), 0xFF0000FFu);
    // (1, 1) is inside the bounding box but outside the circle of radius 20 around (20, 20).
    EXPECT_EQ(Pixel(1, 1), 0u);
    Fill(0);
    IBrush* brush = nullptr;
    t->CreateSolidBrush(0xFF00FF00, &brush);
    t->SelectObject(brush, nullptr);
    brush->Release();
    ASSERT_EQ(t->FillArc(&r, 0.0f, 90.0f), S_OK);
    // Clockwise on the screen from 3 o'clock: the lower right quarter.
    EXPECT_EQ(Pixel(28, 28), 0xFF00FF00u);
    // (28, 12) is the mirror point in the upper right quarter, which the arc must leave empty.
    EXPECT_EQ(Pixel(28, 12), 0u);
    Fill(0);
    POINT pts[] = {{5, 50}, {55, 50}};
    ASSERT_EQ(t->DrawLines(pts, 2), S_OK);
    EXPECT_EQ(Pixel(30, 50), 0xFF000000u);
    // A line of width 1 at y = 50 stays in that row and does not bleed into row 49.
    EXPECT_EQ(Pixel(30, 49), 0u);
}

TEST_F(RenderTest, RoundedFillsShapeTheSameCornerAlike) {
    IRenderTarget* t = Target(40, 20);
    RECT a{0, 0, 20, 20}, b{20, 0, 40, 20};
    IBrush* brush = nullptr;
    t->CreateSolidBrush(0xFFFFFFFF, &brush);
    t->SelectObject(brush, nullptr);
    brush->Release();
    // The left square is filled with the selected brush, the right one with a colour passed to the
    // call. They lie 20 pixels apart, so equal shapes mean Pixel(x, y) equals Pixel(x + 20, y).
    t->FillRoundRect(&a, POINT{4, 4});
    t->FillSolidRoundRect(&b, POINT{4, 4}, 0xFFFFFFFF);
    for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 19; ++x) EXPECT_EQ(Pixel(x, y), Pixel(x + 20, y)) << x << "," << y;
    }
    EXPECT_EQ(Pixel(0, 0), 0u);
    EXPECT_EQ(Pixel(10, 10), 0xFFFFFFFFu);
}

// A repaint of a small part draws only that part of a large shape, and exactly as the whole.
TEST_F(RenderTest, AClippedShapeIsTheSameInsideTheClipAndAbsentOutside) {
    auto draw = [&](const RECT* clip) {
        IRenderTarget* t = Target(80, 60);
        Fill(0x80204060);
        t->OffsetViewportOrg(5, 3, nullptr);
        if (clip) t->PushClipRect(clip, RGN_AND);
        IPen* pen = nullptr;
        t->CreatePen(PS_SOLID, 0xC0FFFFFF, 2, &pen);
        t->SelectObject(pen, nullptr);
        pen->Release();
        // Moved by the origin (5, 3), the shape spans the whole 80 x 60 target.
        RECT shape{-5, -3, 75, 57};
        t->FillSolidRoundRect(&shape, POINT{12, 12}, 0xB0E0A020);
        t->DrawRoundRect(&shape, POINT{12, 12});
        if (clip) t->PopClip();
        const auto* bits = static_cast<const uint32_t*>(TargetBitmap()->GetPixelBits());
        return std::vector<uint32_t>(bits, bits + 80 * 60);
    };
    // Across a corner and an edge, in logical coordinates of the moved viewport.
    const RECT clip{-5, 30, 25, 57};
    const std::vector<uint32_t> whole = draw(nullptr), part = draw(&clip);
    int inside = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            const size_t i = static_cast<size_t>(y) * 80 + x;
            if (x < 30 && y >= 33) {
                ++inside;
                ASSERT_EQ(whole[i], part[i]) << x << "," << y;
            } else {
                ASSERT_EQ(0x80204060u, part[i]) << x << "," << y;
            }
        }
    }
    // The clip holds 30 * 27 = 810 pixels; the count makes sure that the comparison really ran on
    // all of them.
    EXPECT_EQ(inside, 30 * 27);
    EXPECT_NE(whole[static_cast<size_t>(50) * 80 + 15], 0x80204060u) << "the shape was drawn";
}

TEST_F(RenderTest, GradientsAtFullAndPartialAlpha) {
    IRenderTarget* t = Target(20, 20);
    RECT r{0, 0, 20, 10};
    t->GradientFill(&r, FALSE, 0xFF0000FF, 0xFFFF0000, 255);
    EXPECT_EQ(Pixel(0, 5), 0xFFFF0000u);
    // A linear ramp over 20 columns has column 19 at 19/20 of the way, about 242 of 255, so the
    // check asks only for more than 230.
    EXPECT_GT(static_cast<int>(Pixel(19, 5) & 0xFF), 230);
    RECT lower{0, 10, 20, 20};
    // The last argument scales the alpha of both opaque colours, so white becomes about 128 in
    // each channel.
    ASSERT_EQ(t->GradientFill(&lower, TRUE, 0xFFFFFFFF, 0xFFFFFFFF, 128), S_OK);
    EXPECT_NEAR(Alpha(Pixel(5, 15)), 128, 1);
    EXPECT_NEAR(static_cast<int>(Pixel(5, 15) & 0xFF), 128, 1);
}

TEST_F(RenderTest, ClearRectStoresPremultipliedPixels) {
    IRenderTarget* t = Target(10, 10);
    Fill(0xFFFFFFFF);
    RECT r{0, 0, 5, 5};
    t->ClearRect(&r, 0);
    EXPECT_EQ(Pixel(2, 2), 0u);
    EXPECT_EQ(Pixel(5, 5), 0xFFFFFFFFu);
    RECT half{5, 5, 10, 10};
    // Clearing replaces pixels instead of blending. The white below disappears, and blue 255 at
    // alpha 128 is stored as 0x80.
    t->ClearRect(&half, 0x80FF0000);  // blue at alpha 128
    EXPECT_EQ(Pixel(7, 7), 0x80000080u);
    // Left equals right, so nothing is cleared to green; (3, 4) still holds the zero from the
    // first clear.
    RECT empty{3, 3, 3, 9};
    t->ClearRect(&empty, 0xFF00FF00);
    EXPECT_EQ(Pixel(3, 4), 0u);
    // Only inside the clip, moved by the origin.
    Fill(0xFFFFFFFF);
    t->OffsetViewportOrg(1, 1, nullptr);
    RECT clip{0, 0, 4, 4};
    t->PushClipRect(&clip, RGN_AND);
    // This covers the whole bitmap, so the clip alone limits the clear: 4 x 4 = 16 pixels, from
    // (1, 1) to (4, 4).
    RECT all{-1, -1, 9, 9};
    t->ClearRect(&all, 0);
    t->PopClip();
    const auto* bits = static_cast<const uint32_t*>(TargetBitmap()->GetPixelBits());
    EXPECT_EQ(Count(0u), 16);
    EXPECT_EQ(bits[1 * 10 + 1], 0u);
    EXPECT_EQ(bits[4 * 10 + 4], 0u);
    EXPECT_EQ(bits[5 * 10 + 5], 0xFFFFFFFFu);
    EXPECT_EQ(bits[0], 0xFFFFFFFFu);
}

TEST_F(RenderTest, ClipToComplexRegionsAndTheOriginAcrossPops) {
    IRenderTarget* t = Target(40, 40);
    IRegion* rgn = nullptr;
    t->CreateRegion(&rgn);
    RECT box{0, 0, 40, 40};
    rgn->CombineEllipse(&box, RGN_COPY);
    t->PushClipRegion(rgn, RGN_AND);
    t->FillSolidRect(&box, 0xFFFFFFFF);
    t->PopClip();
    EXPECT_EQ(Pixel(20, 20), 0xFFFFFFFFu);
    // The clip is the ellipse itself, not its bounding box, so the box's corner stays empty.
    EXPECT_EQ(Pixel(1, 1), 0u);
    rgn->Release();

    RECT clip{0, 0, 10, 10};
    t->PushClipRect(&clip, RGN_AND);
    t->OffsetViewportOrg(5, 5, nullptr);
    // Popping a clip also brings back the origin that was in force at the push, so the offset made
    // in between is lost.
    t->PopClip();
    POINT origin{};
    t->GetViewportOrg(&origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    HDC dc = t->GetDC(0);
    POINT dcOrigin{};
    // The origin of the DC itself must follow as well, not just the value that the target reports.
    GetViewportOrgEx(dc, &dcOrigin);
    EXPECT_EQ(dcOrigin.x, 0);
    t->ReleaseDC(dc);

    int level = 0;
    t->SaveClip(&level);
    t->OffsetViewportOrg(3, 3, nullptr);
    t->IntersectClipRect(&clip);
    IRegion* current = nullptr;
    t->GetClipRegion(&current);
    RECT rb{};
    current->GetRgnBox(&rb);
    // The region comes back in logical coordinates: 0 to 10 as it was set, not 3 to 13 as the
    // moved origin places it in the bitmap.
    EXPECT_EQ(rb.left, 0);
    EXPECT_EQ(rb.right, 10);
    current->Release();
    // Restoring to a saved level undoes the origin too, just like a pop.
    t->RestoreClip(level);
    t->GetViewportOrg(&origin);
    EXPECT_EQ(origin.x, 0);
}

TEST_F(RenderTest, SelectingObjectsAndDefaults) {
    IRenderTarget* t = Target(4, 4);
    // Pens have a default to go back to, but a bitmap has none, which is reported as S_FALSE and
    // not as an error.
    EXPECT_EQ(t->SelectDefaultObject(OT_BITMAP, nullptr), S_FALSE);
    EXPECT_EQ(t->SelectDefaultObject(5, nullptr), E_INVALIDARG);
    IPen* pen = nullptr;
    t->CreatePen(PS_DOT, 0xFF00FF00, 1, &pen);
    IRenderObj* previous = nullptr;
    t->SelectObject(pen, &previous);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->GetRenderObjKind(), OT_PEN);
    EXPECT_EQ(t->GetCurrentObject(OT_PEN), pen);
    EXPECT_EQ(t->SelectDefaultObject(OT_PEN, nullptr), S_OK);
    // The object replaced by the first selection was the default pen, so selecting the default
    // brings back the same pointer.
    EXPECT_EQ(t->GetCurrentObject(OT_PEN), previous);
    EXPECT_EQ(t->GetCurrentObject(OT_REGION), nullptr);
    // SelectObject hands the previous object over with a reference that the caller must release.
    previous->Release();
    pen->Release();
    EXPECT_EQ(t->GetPixel(-1, 0), 0xFFFFFFu);
    EXPECT_EQ(t->SetPixel(1, 1, 0x12345678), 0u);
    // SetPixel stores the number as it is, with neither a swap of red and blue nor a
    // multiplication by alpha.
    EXPECT_EQ(Pixel(1, 1), 0x12345678u);
}

TEST_F(RenderTest, FactoryRefusesTargetsItCannotMake) {
    // Starts as a non-null dummy, so the check below proves that a failed creation sets the
    // pointer to null.
    IRenderTarget* huge = reinterpret_cast<IRenderTarget*>(1);
    EXPECT_FALSE(factory_->CreateRenderTarget(&huge, 100000, 100000));
    EXPECT_EQ(huge, nullptr);
    IRenderTarget* none = nullptr;
    // An empty target is valid: it can measure text, and a fill succeeds although there are no
    // pixels to change.
    ASSERT_TRUE(factory_->CreateRenderTarget(&none, 0, 0));
    SIZE size{};
    EXPECT_EQ(none->MeasureText(L"still measures", -1, &size), S_OK);
    EXPECT_GT(size.cx, 0);
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(none->FillSolidRect(&r, 0xFFFFFFFF), S_OK);
    none->Release();
}

TEST_F(RenderTest, ResizeGivesFreshPixels) {
    IRenderTarget* t = Target(4, 4);
    Fill(0xFFFFFFFF);
    ASSERT_EQ(t->Resize(SIZE{8, 6}), S_OK);
    EXPECT_EQ(TargetBitmap()->Width(), 8u);
    EXPECT_EQ(Count(0u), 48);
    // This area lies outside the old 4 x 4 size, so the fill shows that drawing now goes to the
    // new bitmap.
    RECT r{6, 4, 8, 6};
    t->FillSolidRect(&r, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(7, 5), 0xFFFFFFFFu);
}

TEST_F(RenderTest, BlitsBetweenTargets) {
    IRenderTarget* t = Target(10, 10);
    IRenderTarget* src = nullptr;
    t->CreateCompatibleRenderTarget(SIZE{4, 4}, &src);
    RECT all{0, 0, 4, 4};
    src->ClearRect(&all, 0x80FFFFFF);
    RECT dest{2, 2, 6, 6};
    t->BitBlt(&dest, src, 0, 0, SRCCOPY);
    // SRCCOPY takes over all four bytes, including the source's alpha.
    EXPECT_EQ(Pixel(3, 3), 0x80808080u);
    Fill(0xFF000000);
    RECT src4{0, 0, 4, 4};
    ASSERT_EQ(t->AlphaBlend(&dest, src, &src4, 255), S_OK);
    // Alpha adds up to 128 + 127 = 255, while the colour is 128 over black and stays 0x80.
    EXPECT_EQ(Pixel(3, 3), 0xFF808080u);
    // As a source rectangle this reaches to 8 in a 4 x 4 bitmap, so the blend is refused.
    RECT outside{2, 2, 8, 8};
    EXPECT_EQ(t->AlphaBlend(&outside, src, &outside, 255), E_FAIL);
    // Other raster operations keep the destination's alpha.
    Fill(0x40000000);
    t->BitBlt(&dest, src, 0, 0, SRCPAINT);
    // SRCPAINT combines the colours with OR, 0x00 | 0x80 = 0x80, and alpha remains 0x40.
    EXPECT_EQ(Pixel(3, 3), 0x40808080u);
    src->Release();
}

TEST(DrawingUtils, AlphaSaveCoversTheEdgesAndNests) {
    std::vector<uint32_t> backing;
    BITMAPINFO bmi{};
    // The negative height makes the bitmap top-down, so the pixel at (x, y) is px[y * 40 + x].
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 1600; ++i) px[i] = 0x7F000000;
    CMemDC dc(nullptr, dib);
    RECT r{10, 10, 20, 20};
    DCALPHAINFO outer, inner;
    ASSERT_TRUE(SaveDcAlpha(dc, &r, outer));
    // One extra column and row are saved, 10 to 20 inclusive, for outlines that touch the right
    // and bottom edges.
    EXPECT_EQ(outer.area.right - outer.area.left, 11);
    EXPECT_EQ(outer.area.bottom - outer.area.top, 11);
    // A different alpha before the second save lets the checks tell which of the two saves was
    // restored.
    for (int i = 0; i < 1600; ++i) px[i] = 0x11000000;
    RECT small{12, 12, 13, 13};
    ASSERT_TRUE(SaveDcAlpha(dc, &small, inner));
    for (int i = 0; i < 1600; ++i) px[i] = 0;
    // Saves that overlap are restored in reverse order: the inner one brings back 0x11, then the
    // outer one 0x7F.
    RestoreDcAlpha(inner);
    EXPECT_EQ(px[12 * 40 + 12], 0x11000000u);
    RestoreDcAlpha(outer);
    EXPECT_EQ(px[12 * 40 + 12], 0x7F000000u);
    // (20, 20) lies in the extra edge and comes back; (21, 21) was not saved and keeps the zero.
    EXPECT_EQ(px[20 * 40 + 20], 0x7F000000u);
    EXPECT_EQ(px[21 * 40 + 21], 0u);
    HDC plain = CreateCompatibleDC(nullptr);
    DCALPHAINFO none;
    // A new memory DC holds no 32-bit bitmap, so there is no alpha to save. Restoring after such a
    // failed save must do nothing, so callers need not check first.
    EXPECT_FALSE(SaveDcAlpha(plain, &r, none));
    RestoreDcAlpha(none);
    DeleteDC(plain);
}

TEST(DrawingUtils, HiMetricConversionRounds) {
    SIZE hm{2540, 2540}, px{};
    ConvertHiMetricToPixels(&hm, &px);
    EXPECT_EQ(px.cx, 96);
    SIZE hundred{100, 100};
    ConvertPixelsToHiMetric(&hundred, &hm);
    // An inch is 2540 units and 96 pixels, so 100 pixels are 100 * 2540 / 96 = 2645.8, which
    // rounds to 2646.
    EXPECT_EQ(hm.cx, 2646);
}
