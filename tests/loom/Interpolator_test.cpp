/*
 * Checks the interpolation curves at points where their values are known, then how XML attributes
 * change them and how the classes are named and cast. Most expectations are closed formulas, so
 * changing a curve's constants or defaults shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "SInterpolator.h"
#include "SXml.h"

using namespace LOOM;

namespace {

// Interpolators are given up through Release(), so unique_ptr needs this in place of its delete.
struct Released {
    void operator()(SInterpolatorBase* p) const { p->Release(); }
};
using Ptr = std::unique_ptr<SInterpolatorBase, Released>;

// Takes over `object`. The document is shared by all calls, and each call loads it anew.
Ptr FromXml(SInterpolatorBase* object, const char* xml) {
    static SXmlDoc doc;
    EXPECT_TRUE(doc.LoadBuffer(xml, strlen(xml)));
    object->LoadXml(doc.first_child());
    return Ptr(object);
}

}  // namespace

TEST(Interpolator, Endpoints) {
    Ptr all[] = {Ptr(new SLinearInterpolator),         Ptr(new SAccelerateInterpolator),
                 Ptr(new SDecelerateInterpolator),     Ptr(new SAccelerateDecelerateInterpolator),
                 Ptr(new SAnticipateInterpolator),     Ptr(new SOvershootInterpolator),
                 Ptr(new SAnticipateOvershootInterpolator)};
    for (auto& i : all) {
        EXPECT_NEAR(i->Interpolate(0.0f), 0.0f, 1e-6) << i->GetClassTag();
        EXPECT_NEAR(i->Interpolate(1.0f), 1.0f, 1e-6) << i->GetClassTag();
    }
    SBounceInterpolator bounce;
    EXPECT_FLOAT_EQ(bounce.Interpolate(0.0f), 0.0f);
    // The last bounce is a parabola that ends slightly above 1: s = 0.0791 gives 8 * s * s + 0.95,
    // about 1.00005. That misses the 1e-6 tolerance above, so Bounce is checked apart.
    float s = 1.1226f - 1.0435f;
    EXPECT_FLOAT_EQ(bounce.Interpolate(1.0f), 8 * s * s + 0.95f);
    SCycleInterpolator cycle;
    // One full sine wave ends at 0 and peaks after a quarter.
    EXPECT_NEAR(cycle.Interpolate(1.0f), 0.0f, 1e-5);
    EXPECT_NEAR(cycle.Interpolate(0.25f), 1.0f, 1e-5);
}

TEST(Interpolator, AnticipateDipsAndOvershootExceeds) {
    SAnticipateInterpolator anticipate;
    EXPECT_LT(anticipate.Interpolate(0.44f), -0.1f);
    SOvershootInterpolator overshoot;
    EXPECT_GT(overshoot.Interpolate(0.7f), 1.0f);
}

TEST(Interpolator, XmlAttributes) {
    Ptr decelerate = FromXml(new SDecelerateInterpolator, "<Decelerate Factor=\"2\"/>");
    float t = 0.3f;
    // The exponent is twice the factor: at 0.3 this is 1 - 0.7^4 = 0.7599.
    EXPECT_NEAR(decelerate->Interpolate(t), 1 - std::pow(1 - t, 4), 1e-6);

    Ptr accelerate = FromXml(new SAccelerateInterpolator, "<Accelerate factor=\"3\"/>");
    EXPECT_FLOAT_EQ(accelerate->Interpolate(t), t * t) << "Accelerate has no factor attribute";
    EXPECT_EQ(accelerate->ApplyAttribute(L"factor", L"3", FALSE), E_FAIL);

    Ptr cycle = FromXml(new SCycleInterpolator, "<Cycle cycles=\"2\"/>");
    // Two waves put the first peak at 1/8.
    EXPECT_NEAR(cycle->Interpolate(0.125f), 1.0f, 1e-5);

    SAnticipateOvershootInterpolator custom;
    EXPECT_EQ(custom.ApplyAttribute(L"extraTension", L"1", FALSE), S_FALSE);
    EXPECT_EQ(custom.ApplyAttribute(L"tension", L"junk", FALSE), S_FALSE);
    // The tension is still 2 after the junk value, and the extra tension is the 1 set before.
    SAnticipateOvershootInterpolator reference(2.0f, 1.0f);
    EXPECT_FLOAT_EQ(custom.Interpolate(0.2f), reference.Interpolate(0.2f)) << "an unreadable value keeps the old one";
}

TEST(Interpolator, ClassNamesAndKind) {
    SBounceInterpolator bounce;
    EXPECT_TRUE(bounce.IsClassName(L"Bounce"));
    EXPECT_TRUE(bounce.IsClassName(L"interpolator_base"));
    EXPECT_FALSE(bounce.IsClassName(L"bounce"));
    EXPECT_EQ(bounce.GetObjectKind(), 4);
    EXPECT_EQ(ObjectCast<SBounceInterpolator>(&bounce), &bounce);
    EXPECT_EQ(ObjectCast<SCycleInterpolator>(&bounce), nullptr);
}

TEST(Interpolator, PiIsTheFrameworksFloat) {
    SAccelerateDecelerateInterpolator ad;
    float pi;
    // One step below the float nearest to pi, 0x40490FDB. The comparison is exact, so the library
    // must use these very bits.
    uint32_t bits = 0x40490FDA;
    std::memcpy(&pi, &bits, sizeof(pi));
    EXPECT_EQ(ad.Interpolate(0.5f), std::cos(1.5f * pi) * 0.5f + 0.5f);
}
