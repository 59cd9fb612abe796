/*
 * Checks how layout sizes are parsed and turned into pixels, and how a 2D transform composes
 * rotation with translation. The size tests run tables of text or built sizes through the parser
 * and the scaling, then look at the negative values that stand for special sizes. The transform
 * tests compare matrix fields directly, exactly for quarter turns and with float tolerance for
 * other angles. No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SLayoutSize.h"
#include "STransform2D.h"

using LOOM::SLayoutSize;
using LOOM::STransform2D;

// Units match without regard to case, and a number without a usable unit counts as px. In "1e1px"
// the exponent is read, giving 10, while the lone "e" of "3e" is dropped and leaves 3 px.
TEST(SLayoutSize, Parse) {
    struct Case {
        const wchar_t* text;
        float value;
        int unit;
    } cases[] = {
        {L"12", 12, SLayoutSize::px},     {L"12dp", 12, SLayoutSize::dp},   {L"12DIP", 12, SLayoutSize::dip},
        {L"1.5sp", 1.5f, SLayoutSize::sp}, {L"-1", -1, SLayoutSize::px},     {L"abc", 0, SLayoutSize::px},
        {L"1e1px", 10, SLayoutSize::px},  {L"10dip", 10, SLayoutSize::dip}, {L"  +.5dp", 0.5f, SLayoutSize::dp},
        {L"3e", 3, SLayoutSize::px},
    };
    for (const auto& c : cases) {
        SLayoutSize size(c.text);
        EXPECT_FLOAT_EQ(size.GetValue(), c.value) << c.text;
        EXPECT_EQ(size.GetUnit(), c.unit) << c.text;
    }
    SLayoutSize kept(7, SLayoutSize::dp);
    // Parsing empty text must leave the earlier value alone instead of resetting it to 0.
    kept.Parse(L"");
    EXPECT_FLOAT_EQ(kept.GetValue(), 7);
    EXPECT_TRUE(SLayoutSize(L"-1").IsWrapContent());
}

// The scale is a percentage and applies to dp and dip: 10 dp at 125 is 12.5 and gives 13. A px
// size ignores the scale and loses its fraction, so 10.7 at 200 gives 10. The negative sentinels
// come back unscaled, even in dp.
TEST(SLayoutSize, ToPixels) {
    struct Case {
        SLayoutSize size;
        int scale;
        int pixels;
    } cases[] = {
        {SLayoutSize(10, SLayoutSize::dp), 150, 15}, {SLayoutSize(10, SLayoutSize::dp), 125, 13},
        {SLayoutSize(10.7f, SLayoutSize::px), 200, 10}, {SLayoutSize(L"10dip"), 200, 20},
        {SLayoutSize(10, SLayoutSize::sp), 100, 10}, {SLayoutSize(-1, SLayoutSize::dp), 150, -1},
        {SLayoutSize(-2, SLayoutSize::px), 100, -2}, {SLayoutSize(-3, SLayoutSize::px), 100, -3},
    };
    for (const auto& c : cases) EXPECT_EQ(c.size.ToPixels(c.scale), c.pixels);
}

TEST(SLayoutSize, SentinelsAndFloatEquality) {
    SLayoutSize s(5, SLayoutSize::dp);
    EXPECT_TRUE(s.IsSpecified());
    s.SetMatchParent();
    EXPECT_TRUE(s.IsMatchParent());
    EXPECT_EQ(s.GetUnit(), SLayoutSize::dp) << "the unit is left as it was";
    EXPECT_FALSE(s.IsSpecified());
    s.SetInvalid();
    EXPECT_FALSE(s.IsValid());
    EXPECT_TRUE(SLayoutSize().IsZero());
    EXPECT_TRUE(LOOM::IsFloatEqual(0.0f, 1e-9f));
    EXPECT_FALSE(LOOM::IsFloatEqual(0.0f, 1e-7f));
}

TEST(STransform2D, QuarterTurnsAreExact) {
    STransform2D t;
    t.Rotate(90);
    EXPECT_EQ(t.m11_, 0.0f);
    EXPECT_EQ(t.m12_, 1.0f);
    EXPECT_EQ(t.m21_, -1.0f);
    EXPECT_EQ(t.m22_, 0.0f);

    STransform2D h;
    h.Rotate(180);
    EXPECT_EQ(h.m11_, -1.0f);
    EXPECT_EQ(h.m12_, 0.0f);
    EXPECT_EQ(h.m21_, 0.0f);
    EXPECT_EQ(h.m22_, -1.0f);

    STransform2D q;
    q.Rotate(45);
    EXPECT_FLOAT_EQ(q.m11_, std::cos(45 * 0.017453292f));
    EXPECT_FLOAT_EQ(q.m12_, std::sin(45 * 0.017453292f));
}

TEST(STransform2D, TranslationStaysWhenRotatingAfterIt) {
    STransform2D t;
    t.Translate(3, 4).Rotate(90);
    EXPECT_EQ(t.dx_, 3.0f);
    EXPECT_EQ(t.dy_, 4.0f);
    // The step (1, 0) goes through the quarter turn and becomes (0, 1), so dy_ moves from 4 to 5
    // and dx_ stays 3.
    t.Translate(1, 0);  // in rotated coordinates: along +y
    EXPECT_EQ(t.dx_, 3.0f);
    EXPECT_EQ(t.dy_, 5.0f);
}
