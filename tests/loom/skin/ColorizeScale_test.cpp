/*
 * Checks that skins can be recoloured and brought back, that scaled copies keep their look, and
 * that a skin group draws the skins its states name. The first test covers the colour arithmetic
 * on single values; the others build skins, draw them on a canvas and probe pixels, and some also
 * compare the canvas with a stored picture. Recolouring is measured against the values as first
 * loaded, because a restore has to be exact and a second colour must not build on the first.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "SColorize.h"
#include "SSKinGroup.h"
#include "SSkinButton.h"
#include "SSkinColorRect.h"
#include "SSkinGradation.h"
#include "SSkinImgFrame.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"
#include "SSkinScrollbar.h"
#include "skin_fixture.h"

using namespace LOOM;
using skin_test::R;
using skin_test::SkinTest;

namespace {

// The packed value holds hue in bits 16 to 23, saturation in bits 8 to 15 and lightness in the low
// byte. Hue runs round the colour circle in 255 steps: red 0, green 85, blue 170.
BYTE Lightness(DWORD rgb) { return static_cast<BYTE>(RgbToHls(rgb >> 16, rgb >> 8, rgb) & 0xFF); }
BYTE Hue(DWORD rgb) { return static_cast<BYTE>(RgbToHls(rgb >> 16, rgb >> 8, rgb) >> 16); }

// A hue ramp with a lightness ramp across it, partly transparent in its last rows.
uint32_t RampPixel(int x, int y) {
    // Over 64 x 32 pixels the hue runs from 0 to 252 and the lightness from 60 to 215, so neither
    // spills out of its byte.
    DWORD rgb = HlsToRgb(static_cast<DWORD>(x * 4) << 16 | 200u << 8 | static_cast<DWORD>(60 + y * 5));
    uint32_t a = y < 28 ? 255 : 120;
    // The channels are stored multiplied by alpha: at alpha 120 a full 255 becomes 120.
    uint32_t r = ((rgb >> 16) & 0xFF) * a / 255, g = ((rgb >> 8) & 0xFF) * a / 255, b = (rgb & 0xFF) * a / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

TEST(Colorize, LightnessHueAndSaturation) {
    // Grey has no hue of its own; the conversion reports 170 with saturation 0, and the way back
    // gives the same grey.
    EXPECT_EQ(RgbToHls(0x80, 0x80, 0x80), 170u << 16 | 0u << 8 | 128u);
    EXPECT_EQ(HlsToRgb(RgbToHls(0x80, 0x80, 0x80)), 0x808080u);
    EXPECT_EQ(Hue(0xFF0000), 0);
    EXPECT_EQ(Hue(0x00FF00), 85);
    EXPECT_EQ(Hue(0x0000FF), 170);
    // A pixel of alpha 0 stays; an opaque target keeps the lightness and takes hue and saturation.
    ColorizeTarget blue(0xFFFF3020);  // alpha 255, blue 0xFF, green 0x30, red 0x20
    EXPECT_EQ(ColorizePixel(0x00123456, blue), 0x00123456u);
    for (DWORD pixel : {0xFFC08040u, 0xFF204060u, 0xFFE0E0E0u}) {
        DWORD out = ColorizePixel(pixel, blue);
        EXPECT_NEAR(Lightness(out & 0xFFFFFF), Lightness(pixel & 0xFFFFFF), 2) << std::hex << pixel;
        // The target is written with blue above red and the pixel with red above blue, so 0x2030FF
        // here is the same colour as 0xFF3020 in the target.
        EXPECT_NEAR(Hue(out & 0xFFFFFF), Hue(0x2030FF), 3) << std::hex << pixel;
        EXPECT_EQ(out >> 24, 0xFFu);
    }
    // Colour values: alpha 0 unchanged; others recoloured in their own channel order.
    EXPECT_EQ(ColorizeColor(0x00EEEEEE, 0xFFFF0000), 0x00EEEEEEu);
    COLORREF c = ColorizeColor(0xFF4080C0, 0xFFFF0000);
    EXPECT_EQ(c >> 24, 0xFFu);
    // Colour values keep red in the low byte, so red and blue are swapped before Hue reads them.
    // The target 0xFF0000 is blue in that order, hence 170.
    EXPECT_NEAR(Hue((c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF)), 170, 3);
}

TEST_F(SkinTest, ImageColorizeAndExactRestore) {
    IBitmap* ramp = MakeBitmap(64, 32, RampPixel);
    // This points at the live pixels of the bitmap, which the skin recolours in place; the vectors
    // copied from it are the snapshots.
    const auto* bits = static_cast<const uint32_t*>(ramp->GetPixelBits());
    std::vector<uint32_t> loaded(bits, bits + 64 * 32);
    auto list = Make<SSkinImgList>();
    list->SetImage(ramp);
    IRenderTarget* t = Canvas(280, 40);
    RECT r = R(4, 4, 68, 36);
    list->DrawPart(t, &r, 0);
    list->Colorize(0xFFFF6030);  // towards blue, fully
    r = R(72, 4, 136, 36);
    list->DrawPart(t, &r, 0);
    std::vector<uint32_t> once(bits, bits + 64 * 32);
    EXPECT_NE(once, loaded);
    list->Colorize(0xFFFF6030);  // the current colour: nothing
    EXPECT_EQ(std::vector<uint32_t>(bits, bits + 64 * 32), once);
    list->Colorize(0x000080FF);  // towards orange at 80 %, from the pixels as loaded
    r = R(140, 4, 204, 36);
    list->DrawPart(t, &r, 0);
    // Zero as a whole restores the loaded pixels, unlike the call above, where the alpha byte
    // alone is zero.
    list->Colorize(0);
    EXPECT_EQ(std::vector<uint32_t>(bits, bits + 64 * 32), loaded);
    r = R(208, 4, 272, 36);
    list->DrawPart(t, &r, 0);
    CompareWithReference("colorize.png");

    auto fixed = Make<SSkinImgList>({{L"enableColorize", L"0"}});
    fixed->SetImage(MakeBitmap(4, 4, RampPixel));
    const auto* fixedBits = static_cast<const uint32_t*>(fixed->GetImage()->GetPixelBits());
    // Pixel 5 is column 1 of row 1, a saturated colour with hue 4, so a recolouring towards blue
    // would show in it.
    uint32_t before = fixedBits[5];
    fixed->Colorize(0xFFFF0000);
    EXPECT_EQ(fixedBits[5], before);
}

TEST_F(SkinTest, ColourSkinsColorizeAndRestore) {
    auto button = Make<SSkinButton>({{L"colorUp", L"#c08040"}, {L"colorDown", L"#804020"}});
    button->Colorize(0xFFFF0000);
    EXPECT_NE(button->GetColor(SSkinButton::kUpper, 0), 0xFF4080C0u);
    EXPECT_EQ(button->GetColor(SSkinButton::kUpper, 1), 0x00EEEEEEu);  // a default without alpha stays
    button->Colorize(0xFF00FF00);
    // Two colours were applied in a row; the restore has to reach the original ones, not the
    // result of the first.
    button->Colorize(0);
    EXPECT_EQ(button->GetColor(SSkinButton::kUpper, 0), 0xFF4080C0u);
    EXPECT_EQ(button->GetColor(SSkinButton::kLower, 0), 0xFF204080u);

    auto gradient = Make<SSkinGradation>({{L"colorFrom", L"#c08040"}, {L"colorTo", L"#402010"}});
    IRenderTarget* t = Canvas(10, 10);
    RECT r = R(0, 0, 10, 10);
    gradient->DrawPart(t, &r, 0);
    std::vector<uint32_t> plain = Pixels();
    gradient->Colorize(0xFFFF0000);
    gradient->DrawPart(t, &r, 0);
    EXPECT_NE(Pixels(), plain);
    gradient->Colorize(0);
    gradient->DrawPart(t, &r, 0);
    EXPECT_EQ(Pixels(), plain);
}

TEST_F(SkinTest, ScaledCopiesAtOneHundredFiftyPercent) {
    IBitmap* strip = MakeBitmap(60, 20, [](int x, int y) -> uint32_t {
        // A 5-pixel mark at 3 to 7 in each 20-pixel picture; at 150 % it spans about 4.5 to 12,
        // which is why offset 6 is probed below.
        bool mark = x % 20 >= 3 && x % 20 < 8 && y >= 3 && y < 8;
        return mark ? 0xFFFFFFFF : (x < 20 ? 0xFFC03030 : 0xFF3060C0);
    });
    auto list = Make<SSkinImgList>({{L"states", L"3"}, {L"stateMap", L"1-0"}, {L"name", L"strip"}, {L"alpha", L"200"}});
    list->SetImage(strip);
    auto listCopy = Make<SSkinImgList>();
    list->CopyToScaled(listCopy, 150);
    EXPECT_EQ(listCopy->GetScale(), 150);
    EXPECT_EQ(listCopy->GetAlpha(), 200);
    EXPECT_STREQ(listCopy->GetName(), L"strip");
    // The strip grows from 60 to 90 pixels for three pictures, so a part of 30 also shows that the
    // number of states was copied.
    EXPECT_EQ(listCopy->GetPartSize().cx, 30);
    EXPECT_EQ(listCopy->GetPartSize().cy, 30);
    EXPECT_EQ(listCopy->GetImage()->Width(), 90u);
    EXPECT_EQ(listCopy->GetStateMap(), list->GetStateMap());

    IBitmap* frameBitmap = MakeBitmap(12, 12, [](int x, int y) -> uint32_t {
        return x < 3 || y < 3 || x > 8 || y > 8 ? 0xFF203060 : 0xFFF8E8A0;
    });
    auto frame = Make<SSkinImgFrame>({{L"margin", L"3,3,3,3"}});
    frame->SetImage(frameBitmap);
    auto frameCopy = Make<SSkinImgFrame>();
    frame->CopyToScaled(frameCopy, 150);
    EXPECT_EQ(frameCopy->GetMargins().left, 5);  // 4.5 rounded
    EXPECT_EQ(frameCopy->GetImage()->Width(), 18u);

    auto bar = Make<SSkinScrollbar>({{L"margin", L"2"}, {L"hasGripper", L"1"}});
    auto barCopy = Make<SSkinScrollbar>();
    bar->CopyToScaled(barCopy, 150);

    auto button = Make<SSkinButton>({{L"colorUp", L"#80c0ff"}, {L"colorDown", L"#2060a0"},
                                     {L"colorBorder", L"#102040"}, {L"cornerRadius", L"4"}});
    auto buttonCopy = Make<SSkinButton>();
    button->CopyToScaled(buttonCopy, 150);
    EXPECT_EQ(buttonCopy->GetColor(SSkinButton::kUpper, 0), button->GetColor(SSkinButton::kUpper, 0));

    auto rect = Make<SSkinColorRect>({{L"normal", L"#f0d080"}, {L"normalBorder", L"#806020"}, {L"borderWidth", L"2"}});
    auto rectCopy = Make<SSkinColorRect>();
    rect->CopyToScaled(rectCopy, 150);

    IRenderTarget* t = Canvas(300, 80);
    RECT r = R(10, 10, 40, 40);
    listCopy->DrawPart(t, &r, 1);  // mapped to picture 0
    // The mark: white at alpha 200 over the background.
    EXPECT_NEAR(static_cast<int>(Pixel(10 + 6, 10 + 6) & 0xFF), 255 * 200 / 255 + 0xF0 * 55 / 255, 2);
    // Picture 0 is 0xC03030 beside its mark: red gives 192 x 200 / 255 = 150, plus 51 from the
    // background, so about 201.
    EXPECT_NEAR(static_cast<int>(Pixel(10 + 20, 10 + 20) >> 16 & 0xFF), 0xC0 * 200 / 255 + 0xF0 * 55 / 255, 2);
    r = R(50, 10, 140, 60);
    frameCopy->DrawPart(t, &r, 0);
    EXPECT_EQ(Pixel(51, 30), 0xFF203060u);  // inside the margin
    EXPECT_EQ(Pixel(95, 35), 0xFFF8E8A0u);
    r = R(150, 10, 230, 55);
    buttonCopy->DrawPart(t, &r, 0);
    r = R(240, 10, 290, 55);
    rectCopy->DrawPart(t, &r, 0);
    CompareWithReference("scaled.png");
}

TEST_F(SkinTest, GroupDrawsItsStateSkinsFromThePools) {
    SSkinPoolMgr pools;
    SSkinPool* pool = new SSkinPool();
    auto addRect = [&](const wchar_t* name, const wchar_t* colour) {
        SSkinColorRect* skin = new SSkinColorRect();
        skin->ApplyAttribute(L"normal", colour, TRUE);
        skin->ApplyAttribute(L"name", name, TRUE);
        ASSERT_TRUE(pool->AddKeyObject(SkinKey{name, 100}, skin));
    };
    addRect(L"red", L"#ff0000");
    addRect(L"blue", L"#0000ff");
    pools.PushSkinPool(pool);
    // Gives up the test's own reference; the manager's keeps the pool alive for the lookups below.
    pool->Release();

    // Four states count although hover is not given and "nowhere" is in no pool; such states have
    // no skin and leave the background.
    auto group = Make<SSKinGroup>({{L"normal", L"red"}, {L"pushDown", L"blue"}, {L"disable", L"nowhere"}});
    EXPECT_EQ(group->GetPartCount(), 4);
    EXPECT_FALSE(group->IsStateless());
    EXPECT_EQ(group->GetStateSkin(3), nullptr);
    IRenderTarget* t = Canvas(40, 10);
    for (int part = 0; part < 4; ++part) {
        RECT r = R(part * 10, 0, part * 10 + 10, 10);
        group->DrawPart(t, &r, part);
    }
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(15, 5), skin_test::kBackground);  // no hover skin: nothing
    EXPECT_EQ(Pixel(25, 5), 0xFF0000FFu);
    EXPECT_EQ(Pixel(35, 5), skin_test::kBackground);

    // The scaled copy keeps drawing its states.
    auto copy = Make<SSKinGroup>();
    // The pool has its skins at scale 100 only, yet the copy at 150 must still draw blue for part
    // 2.
    group->CopyToScaled(copy, 150);
    t = Canvas(10, 10);
    RECT r = R(0, 0, 10, 10);
    copy->DrawPart(t, &r, 2);
    EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);
}
