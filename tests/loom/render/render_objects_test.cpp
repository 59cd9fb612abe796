/*
 * Checks the objects a render factory makes (bitmaps, fonts and regions) and how bitmaps are drawn
 * onto a target. Bitmap pixels are 0xAARRGGBB with the colour already multiplied by alpha, and the
 * expected values rely on that. The drawing tests build a tiny source whose pixels can be told
 * apart, draw it once per mode and read single target pixels back. Objects from the factory are
 * reference counted, so a test releases what it creates, while the fixture keeps the target.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <gdiplus.h>

#include "image_fixtures.h"
#include "render_fixture.h"

using namespace LOOM;
using render_test::RenderTest;

TEST_F(RenderTest, BitmapsCreateCloneAndScale) {
    IBitmap* bmp = nullptr;
    ASSERT_TRUE(factory_->CreateBitmap(&bmp));
    EXPECT_EQ(bmp->Width(), 0u);
    EXPECT_EQ(bmp->GetPixelBuffer(), nullptr);
    // Without source pixels the new bitmap starts out fully transparent, all nine values zero.
    ASSERT_EQ(bmp->Create(3, 3, nullptr), S_OK);
    const auto* px = static_cast<const uint32_t*>(bmp->GetPixelBits());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(px[i], 0u);

    IBitmap* copy = nullptr;
    // Scaling to the same size still gives a separate bitmap, so both need their own Release.
    ASSERT_EQ(bmp->Scale(&copy, 3, 3, 0), S_OK);
    EXPECT_NE(copy, bmp);
    EXPECT_EQ(copy->Width(), 3u);
    copy->Release();
    IBitmap* bigger = nullptr;
    // 3 * 150 / 100 is 4.5, and the expected 5 rules out truncation to 4.
    ASSERT_EQ(bmp->ScaleByPercent(&bigger, 150, 0), S_OK);
    EXPECT_EQ(bigger->Width(), 5u);
    EXPECT_EQ(bigger->Height(), 5u);
    bigger->Release();
    // A failed Create also drops the old 3 x 3 pixels, so the buffer is null again afterwards.
    EXPECT_EQ(bmp->Create(-1, 4, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(bmp->GetPixelBuffer(), nullptr);
    bmp->Release();
}

TEST_F(RenderTest, BitmapsLoadThroughTheDecoderAndFailWithoutAFrame) {
    IBitmap* bmp = nullptr;
    factory_->CreateBitmap(&bmp);
    auto png = image_fixtures::MakePng(2, 1, {255, 255, 255, 128, 0, 0, 255, 255});
    ASSERT_EQ(bmp->LoadFromMemory(png.data(), png.size()), S_OK);
    EXPECT_EQ(bmp->Width(), 2u);
    // White at alpha 128 is stored multiplied: 255 * 128 / 255 = 128, which is 0x80 in all four
    // bytes.
    EXPECT_EQ(static_cast<const uint32_t*>(bmp->GetPixelBits())[0], 0x80808080u);
    const BYTE noise[] = {1, 2, 3};
    EXPECT_EQ(bmp->LoadFromMemory(noise, sizeof noise), E_FAIL);
    EXPECT_EQ(bmp->LoadFromFile(L"/nonexistent.png"), E_FAIL);

    // The process id in the name keeps test processes that run at the same time off each other's
    // file.
    std::string path = "/tmp/harlune_bitmap_" + std::to_string(getpid()) + ".png";
    std::wstring wide(path.begin(), path.end());
    // PNG stores colour that is not multiplied by alpha, so saving must divide 0x80 back to 0xFF
    // and loading must multiply it again for the first pixel to survive the round trip.
    ASSERT_EQ(bmp->Create(2, 1, std::vector<uint32_t>{0x80808080u, 0xFF0000FFu}.data()), S_OK);
    ASSERT_EQ(bmp->Save(wide.c_str(), &Gdiplus::ImageFormatPNG), S_OK);
    IBitmap* loaded = nullptr;
    factory_->CreateBitmap(&loaded);
    ASSERT_EQ(loaded->LoadFromFile(wide.c_str()), S_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(loaded->GetPixelBits())[0], 0x80808080u);
    EXPECT_EQ(static_cast<const uint32_t*>(loaded->GetPixelBits())[1], 0xFF0000FFu);
    loaded->Release();
    std::remove(path.c_str());
    GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(bmp->Save(wide.c_str(), &unknown), E_FAIL);
    // The file was removed above, so finding none here shows that a save in an unknown format
    // creates nothing.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    bmp->Release();
}

TEST_F(RenderTest, FontsReportTheirLogFont) {
    LOGFONTW lf{};
    lf.lfHeight = -14;
    wcscpy(lf.lfFaceName, L"Helvetica");
    struct {
        LONG weight;
        // Only a weight of exactly 700 counts as bold; the heavier 800 does not.
        BOOL bold;
    } weights[] = {{600, FALSE}, {700, TRUE}, {800, FALSE}};
    for (auto w : weights) {
        lf.lfWeight = w.weight;
        IFont* font = nullptr;
        ASSERT_TRUE(factory_->CreateFont(&font, &lf));
        EXPECT_EQ(font->IsBold(), w.bold) << w.weight;
        EXPECT_EQ(font->GetHeight(), -14);
        EXPECT_STREQ(font->GetFaceName(), L"Helvetica");
        EXPECT_STREQ(font->GetClassTag(), L"font");
        EXPECT_TRUE(font->IsClassName(L"font"));
        EXPECT_FALSE(font->IsClassName(L"Font"));
        lf.lfItalic = 1;
        EXPECT_TRUE(font->SetLogFont(&lf));
        EXPECT_TRUE(font->IsItalic());
        // The LOGFONTW is shared by all rounds, so italic is reset before the next font is created
        // from it.
        lf.lfItalic = 0;
        font->Release();
    }
}

TEST_F(RenderTest, RegionsCombineShapes) {
    IRegion* rgn = nullptr;
    ASSERT_TRUE(factory_->CreateRegion(&rgn));
    EXPECT_TRUE(rgn->IsEmpty());
    RECT square{0, 0, 20, 20};
    rgn->CombineRect(&square, RGN_COPY);
    // The circle has its centre at (20, 10) and radius 10. (15, 10) lies in both shapes, (25, 10)
    // only in the circle and (5, 10) only in the square.
    RECT ellipse{10, 0, 30, 20};
    rgn->CombineEllipse(&ellipse, RGN_AND);
    EXPECT_TRUE(rgn->PtInRegion(POINT{15, 10}));
    EXPECT_FALSE(rgn->PtInRegion(POINT{25, 10}));
    EXPECT_FALSE(rgn->PtInRegion(POINT{5, 10}));
    rgn->CombineEllipse(&ellipse, RGN_COPY);
    EXPECT_TRUE(rgn->PtInRegion(POINT{25, 10}));
    // Taking the square away leaves the right half of the circle, from x = 20 on.
    rgn->CombineRect(&square, RGN_DIFF);
    EXPECT_FALSE(rgn->PtInRegion(POINT{15, 10}));
    rgn->CombineRoundRect(&square, POINT{10, 10}, RGN_OR);
    // The middle of the top edge belongs to the rounded square, but its corner at (0, 0) is cut
    // off.
    EXPECT_TRUE(rgn->PtInRegion(POINT{10, 0}));
    EXPECT_FALSE(rgn->PtInRegion(POINT{0, 0}));
    rgn->Offset(POINT{100, 0});
    EXPECT_TRUE(rgn->PtInRegion(POINT{110, 10}));
    rgn->Clear();
    EXPECT_TRUE(rgn->IsEmpty());
    EXPECT_EQ(rgn->GetRenderObjKind(), OT_REGION);
    EXPECT_EQ(rgn->GetRenderFactory(), factory_);
    rgn->Release();
}

TEST_F(RenderTest, NinePartKeepsCornersAndFillsTheMiddle) {
    // A 6 x 6 source: corners red, edges green, centre blue; margins of 2.
    std::vector<uint32_t> src(36);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            bool edgeX = x < 2 || x >= 4, edgeY = y < 2 || y >= 4;
            src[y * 6 + x] = edgeX && edgeY ? 0xFFFF0000u : (edgeX || edgeY ? 0xFF00FF00u : 0xFF0000FFu);
        }
    }
    IBitmap* bmp = Bitmap(6, 6, src.data());
    IRenderTarget* t = Target(30, 20);
    RECT dest{0, 0, 30, 20}, from{0, 0, 6, 6}, margins{2, 2, 2, 2};
    ASSERT_EQ(t->DrawBitmapNinePart(&dest, bmp, &from, &margins, EM_STRETCH, 255), S_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(29, 19), 0xFFFF0000u);
    EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
    // Margins keep their size in the target, so the stretched centre starts right at (2, 2).
    EXPECT_EQ(Pixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(Pixel(15, 10), 0xFF0000FFu);
    EXPECT_EQ(Pixel(15, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(0, 10), 0xFF00FF00u);
    // Margins of 4 + 4 do not fit the 6-pixel source. S_FALSE still passes SUCCEEDED, so a caller
    // must compare with S_OK to notice that.
    RECT wrong{4, 4, 4, 4};
    EXPECT_EQ(t->DrawBitmapNinePart(&dest, bmp, &from, &wrong, EM_STRETCH, 255), S_FALSE);
    bmp->Release();
}

TEST_F(RenderTest, NinePartNarrowerThanItsMarginsCutsTheFarSideFromOutside) {
    std::vector<uint32_t> src(10);
    // Each column carries its number, 1 to 10, in the low byte, so a target pixel tells which
    // source column it came from.
    for (int x = 0; x < 10; ++x) src[x] = 0xFF000000u | static_cast<uint32_t>(x + 1);
    IBitmap* bmp = Bitmap(10, 1, src.data());
    IRenderTarget* t = Target(12, 1);
    RECT dest{0, 0, 6, 1}, from{0, 0, 10, 1}, margins{4, 0, 4, 0};
    ASSERT_EQ(t->DrawBitmapNinePart(&dest, bmp, &from, &margins, EM_STRETCH, 255), S_OK);
    // Only 6 pixels are left for margins of 4 + 4. The left margin keeps its columns 1 to 4, and
    // the right one gets the remaining 2, filled with its outermost columns 9 and 10.
    const uint32_t expected[] = {1, 2, 3, 4, 9, 10};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Pixel(x, 0), 0xFF000000u | expected[x]) << x;
    EXPECT_EQ(Pixel(6, 0), 0u);
    bmp->Release();
}

TEST_F(RenderTest, ExpandModesDrawTileAndStretch) {
    const uint32_t two[] = {0xFFFF0000u, 0xFF00FF00u};
    IBitmap* bmp = Bitmap(2, 1, two);
    IRenderTarget* t = Target(7, 2);
    RECT dest{0, 0, 7, 2}, from{0, 0, 2, 1};
    ASSERT_EQ(t->DrawBitmapEx(&dest, bmp, &from, 0x00010002, 255), S_OK);
    for (int x = 0; x < 7; ++x) {
        // The pair repeats across and down; the fourth copy is cut after one pixel because the
        // target is 7 wide.
        EXPECT_EQ(Pixel(x, 0), two[x % 2]) << x;
        EXPECT_EQ(Pixel(x, 1), two[x % 2]) << x;
    }
    Fill(0);
    ASSERT_EQ(t->DrawBitmapEx(&dest, bmp, &from, EM_STRETCH, 255), S_OK);
    EXPECT_EQ(Pixel(0, 1), two[0]);
    EXPECT_EQ(Pixel(6, 1), two[1]);
    Fill(0);
    // This mode neither repeats nor stretches: one 2 x 1 copy lands in the top left corner and the
    // rest stays untouched.
    ASSERT_EQ(t->DrawBitmapEx(&dest, bmp, &from, EM_NULL, 255), S_OK);
    EXPECT_EQ(Pixel(1, 0), two[1]);
    EXPECT_EQ(Pixel(2, 0), 0u);
    EXPECT_EQ(Pixel(0, 1), 0u);
    // A source point inside the bitmap draws what is left of it.
    Fill(0);
    ASSERT_EQ(t->DrawBitmap(&dest, bmp, 1, 0, 255), S_OK);
    EXPECT_EQ(Pixel(0, 0), two[1]);
    EXPECT_EQ(Pixel(1, 0), 0u);
    // Tiling an empty source finishes at once and draws nothing.
    RECT empty{1, 0, 1, 1};
    Fill(0);
    EXPECT_EQ(t->DrawBitmapEx(&dest, bmp, &empty, EM_TILE, 255), S_OK);
    // All 7 * 2 = 14 pixels are still zero.
    EXPECT_EQ(Count(0u), 14);
    bmp->Release();
}

TEST_F(RenderTest, BitmapsBlendWithTheirAlpha) {
    // Half transparent red over opaque blue: red gives 128 + 0, blue 255 * 127 / 255 = 127, alpha
    // 128 + 127 = 255. The tolerance of 1 leaves room for rounding.
    const uint32_t half[] = {0x80800000u};
    IBitmap* bmp = Bitmap(1, 1, half);
    IRenderTarget* t = Target(1, 1);
    Fill(0xFF0000FF);
    RECT dest{0, 0, 1, 1};
    ASSERT_EQ(t->DrawBitmap(&dest, bmp, 0, 0, 255), S_OK);
    uint32_t p = Pixel(0, 0);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 1);
    bmp->Release();
}
