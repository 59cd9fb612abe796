/*
 * Draws the button, colour rectangle, gradation and shape skins into bitmaps and checks the result
 * at three levels: single pixels at telling places, a whole canvas against the render target's own
 * primitives, and a canvas against a stored picture. Skins are built from attribute lists through
 * the fixture, or from XML where a shape has child elements. The last tests cover opacity, part
 * numbers out of range and the result codes of refused attributes.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "SSkinButton.h"
#include "SSkinColorRect.h"
#include "SSkinGradation.h"
#include "SSkinShape.h"
#include "SXml.h"
#include "skin_fixture.h"

using namespace LOOM;
using skin_test::R;
using skin_test::SkinTest;

namespace {

// A shape skin read from its XML, children and all.
SRefPtr<SSkinShape> LoadShape(const char* xml) {
    // The document dies on return while the skin is drawn later, so the skin must hold nothing
    // that points into it.
    SXmlDoc doc;
    EXPECT_TRUE(doc.LoadBuffer(xml, std::strlen(xml)));
    SRefPtr<SSkinShape> shape;
    // Attach takes over the reference from new without adding another, so the returned pointer is
    // the only owner.
    shape.Attach(new SSkinShape());
    EXPECT_TRUE(shape->LoadXml(doc.first_child()));
    return shape;
}

}  // namespace

TEST_F(SkinTest, VectorSkinsDrawEveryKind) {
    IRenderTarget* t = Canvas(320, 170);
    auto gradient = Make<SSkinButton>({{L"colorUp", L"#e0e8f0"},
                                       {L"colorDown", L"#8090b8"},
                                       {L"colorBorder", L"#304060"},
                                       {L"cornerRadius", L"3"}});
    RECT r = R(10, 10, 90, 40);
    gradient->DrawPart(t, &r, 0);
    // The low byte is blue, which runs from 0xF0 in colorUp down to 0xB8 in colorDown. Rows 12 and
    // 37 lie near the two ends, clear of the border.
    EXPECT_GT(Pixel(50, 12) & 0xFF, Pixel(50, 37) & 0xFF);  // lighter at the top than at the bottom

    // Equal upper and lower colours flatten the gradient, so the inside can be compared exactly.
    auto flat = Make<SSkinButton>({{L"colorUp", L"#80c080"}, {L"colorDown", L"#80c080"}, {L"colorBorder", L"#206020"},
                                   {L"cornerRadius", L"0"}});
    r = R(100, 10, 180, 40);
    flat->DrawPart(t, &r, 0);
    EXPECT_EQ(Pixel(140, 25), 0xFF80C080u);
    EXPECT_EQ(Pixel(100, 10), 0xFF206020u);  // square corner: the border's
    ASSERT_EQ(flat->ApplyAttribute(L"cornerRadius", L"3", TRUE), S_OK);
    r = R(190, 10, 270, 40);
    flat->DrawPart(t, &r, 0);
    EXPECT_EQ(Pixel(190, 10), skin_test::kBackground);  // rounded corner
    EXPECT_EQ(Pixel(230, 25), 0xFF80C080u);

    auto only = Make<SSkinColorRect>({{L"normal", L"#ff8040"}});
    EXPECT_EQ(only->GetPartCount(), 1);
    EXPECT_TRUE(only->IsStateless());
    r = R(10, 50, 60, 80);
    // With one colour the skin is stateless: state 2 is drawn in the normal colour.
    only->DrawPart(t, &r, 2);
    EXPECT_EQ(Pixel(35, 65), 0xFFFF8040u);
    auto bordered = Make<SSkinColorRect>({{L"normal", L"#ffd0a0"},
                                          {L"pushdown", L"#a0d0ff"},
                                          {L"normalBorder", L"#000000"},
                                          {L"borderWidth", L"2"},
                                          {L"cornerRadius", L"6"}});
    // The pushed colour belongs to part 2, so the count is 3 although part 1 was given no colour.
    EXPECT_EQ(bordered->GetPartCount(), 3);
    r = R(70, 50, 130, 80);
    bordered->DrawPart(t, &r, 0);
    EXPECT_EQ(Pixel(100, 50), 0xFF000000u);
    r = R(135, 50, 165, 80);
    bordered->DrawPart(t, &r, 2);  // no border colour for pushed: no border
    // Row 51 would be the second row of a 2-pixel border, so finding the fill there shows that
    // none was drawn.
    EXPECT_EQ(Pixel(150, 51), 0xFFA0D0FFu);

    auto horizontal = Make<SSkinGradation>({{L"colorFrom", L"#ff0000"}, {L"colorTo", L"#0000ff"}, {L"vertical", L"0"}});
    r = R(170, 50, 310, 80);
    horizontal->DrawPart(t, &r, 0);
    EXPECT_EQ(Pixel(170, 65) & 0xFFFFFF, 0xFF0000u);
    // Column 309 is the last one, as the right edge 310 is excluded. The bound leaves room for a
    // blend that stops just short of pure blue.
    EXPECT_GT(Pixel(309, 65) & 0xFF, 0xF0u);

    auto oval = LoadShape("<shape shape='oval'><solid color='#40a0ff'/><stroke width='2' color='#203050'/></shape>");
    r = R(10, 90, 70, 150);
    oval->DrawPart(t, &r, 0);
    EXPECT_EQ(Pixel(40, 120), 0xFF40A0FFu);
    EXPECT_EQ(Pixel(40, 91), 0xFF203050u);  // the stroke, inside the rectangle
    // Inside the bounding rectangle but outside the oval, so the corner must stay untouched.
    EXPECT_EQ(Pixel(11, 91), skin_test::kBackground);

    auto ring = LoadShape("<shape shape='ring'><stroke width='3' color='#c03030'/>"
                          "<ring startAngle='0' sweepAngle='90'/></shape>");
    // The circle has its centre at (110, 120) and radius 30. The 3-pixel stroke lies inside it,
    // covering x 137 to 139 at the right and y 147 to 149 at the bottom; the samples at 138 and
    // 148 hit the middle of the band.
    r = R(80, 90, 140, 150);
    ring->DrawPart(t, &r, 0);
    // A quarter from the right-most point of the circle downwards.
    EXPECT_EQ(Pixel(138, 120), 0xFFC03030u);
    EXPECT_EQ(Pixel(110, 148), 0xFFC03030u);
    EXPECT_EQ(Pixel(110, 93), skin_test::kBackground);
    EXPECT_EQ(Pixel(83, 120), skin_test::kBackground);

    auto rounded = LoadShape("<shape><size width='40' height='20'/><corners radius='8'/>"
                             "<solid color='#ffd040'/><stroke width='1' color='#806000' style='dash'/></shape>");
    EXPECT_EQ(rounded->GetPartSize().cx, 40);
    EXPECT_EQ(rounded->GetPartSize().cy, 20);
    r = R(150, 90, 230, 150);
    rounded->DrawPart(t, &r, 0);
    // Corners take effect without a shape attribute: radius 8 leaves the outermost pixel
    // uncovered.
    EXPECT_EQ(Pixel(150, 90), skin_test::kBackground);
    EXPECT_EQ(Pixel(190, 120), 0xFFFFD040u);

    auto gradientShape = LoadShape("<shape><gradient type='radial' startColor='#ff0000' endColor='#0000ff'/>"
                                   "<stroke width='1' color='#000000'/></shape>");
    r = R(240, 90, 310, 150);
    gradientShape->DrawPart(t, &r, 0);
    // The dashed stroke and the radial gradient have no pixel checks of their own and are covered
    // only here. Moving or adding anything on this canvas changes the picture to compare with.
    CompareWithReference("vector.png");
}

TEST_F(SkinTest, ButtonCornersMatchTheRenderTargetsOwn) {
    // cornerPercent 0.5 on 40 x 20: r = 10, drawn as a 10-pixel round rectangle.
    auto button = Make<SSkinButton>({{L"colorUp", L"#60a0e0"}, {L"colorDown", L"#60a0e0"},
                                     {L"colorBorder", L"#102030"}, {L"cornerPercent", L"0.5"}});
    IRenderTarget* t = Canvas(60, 40);
    RECT r = R(10, 10, 50, 30);
    button->DrawPart(t, &r, 0);
    // Pixels returns a copy, which is needed because the next Canvas call releases this target.
    std::vector<uint32_t> drawn = Pixels();

    t = Canvas(60, 40);
    // The render target takes colours with red in the low byte, so #60a0e0 is written as
    // 0xFFE0A060, and the border below is reversed in the same way.
    t->FillSolidRoundRect(&r, POINT{10, 10}, 0xFFE0A060);
    IPen* pen = nullptr;
    ASSERT_EQ(t->CreatePen(PS_SOLID, 0xFF302010, 1, &pen), S_OK);
    IRenderObj* previous = nullptr;
    t->SelectObject(pen, &previous);
    t->DrawRoundRect(&r, POINT{10, 10});
    // The old pen goes back before either reference is dropped, so the target does not keep the
    // test's pen selected.
    t->SelectObject(previous, nullptr);
    previous->Release();
    pen->Release();
    // Comparing the whole canvas includes the edge pixels of the corners, where two ways of
    // drawing a curve would differ first.
    EXPECT_EQ(drawn, Pixels());
}

TEST_F(SkinTest, DrawingAlphaAndPartsOutOfRange) {
    auto red = Make<SSkinColorRect>({{L"normal", L"#ff0000"}});
    // The canvas starts fully transparent, so the alpha read back comes from the skin alone.
    IRenderTarget* t = Canvas(20, 20, 0);
    RECT r = R(0, 0, 20, 20);
    red->DrawPartAlpha(t, &r, 0, 128);
    EXPECT_EQ(Pixel(10, 10) >> 24, 127u);
    red->SetAlpha(0);
    // A fresh canvas, since the half-transparent red would hide whether alpha 0 draws nothing.
    t = Canvas(20, 20, 0);
    red->DrawPart(t, &r, 0);
    EXPECT_EQ(Pixel(10, 10), 0u);
    // Opacity is restored first, so that the empty pixel below is due to part 4 being out of range
    // and not to alpha 0.
    red->SetAlpha(255);
    red->DrawPart(t, &r, 4);
    EXPECT_EQ(Pixel(10, 10), 0u);
    auto button = Make<SSkinButton>({{L"colorUp", L"#ff0000"}, {L"colorDown", L"#ff0000"}});
    button->DrawPart(t, &r, -1);
    EXPECT_EQ(Pixel(10, 10), 0u);
}

TEST_F(SkinTest, VectorSkinAttributes) {
    struct Bad {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT expected;
    };
    auto button = Make<SSkinButton>();
    // A name that is not taken or text that cannot be read gives E_FAIL; a number that is read but
    // out of range, such as -1, gives E_INVALIDARG.
    const Bad kButton[] = {{L"colorUp", L"", E_FAIL}, {L"cornerRadius", L"-1", E_INVALIDARG},
                           {L"cornerPercent", L"lots", E_FAIL}, {L"fill", L"#fff", E_FAIL}};
    for (const Bad& b : kButton) EXPECT_EQ(button->ApplyAttribute(b.name, b.value, TRUE), b.expected) << b.name;
    // The refused colorUp left the default colour in place.
    EXPECT_EQ(button->GetColor(SSkinButton::kUpper, 0), 0xEEEEEEu);

    auto shape = Make<SSkinShape>();
    // Values are matched with their case: "oval" loads in the drawing test, "Oval" does not.
    EXPECT_EQ(shape->ApplyAttribute(L"shape", L"Oval", TRUE), E_FAIL);
    EXPECT_EQ(shape->ApplyAttribute(L"shape", L"ring", TRUE), S_OK);
    SStroke stroke;
    EXPECT_EQ(stroke.ApplyAttribute(L"style", L"dotted", TRUE), E_FAIL);
    EXPECT_EQ(stroke.ApplyAttribute(L"style", L"dashDot", TRUE), S_OK);
    // The same number as the GDI pen style PS_DASHDOT.
    EXPECT_EQ(stroke.style, 3);
    EXPECT_EQ(stroke.ApplyAttribute(L"width", L"-2", TRUE), E_INVALIDARG);
    SCornerSize corners;
    // Two numbers set the horizontal and the vertical radius apart; a third is refused.
    EXPECT_EQ(corners.ApplyAttribute(L"radius", L"4,6", TRUE), S_OK);
    EXPECT_EQ(corners.radiusY.GetValue(), 6.0f);
    EXPECT_EQ(corners.ApplyAttribute(L"radius", L"1,2,3", TRUE), E_INVALIDARG);
    EXPECT_EQ(corners.ApplyAttribute(L"alpha", L"3", TRUE), E_FAIL);
    SGradient gradient;
    EXPECT_EQ(gradient.ApplyAttribute(L"type", L"conic", TRUE), E_FAIL);
}
