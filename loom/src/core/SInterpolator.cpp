/*
 * Turns the progress of an animation into an eased value, with one curve for each class. Over
 * inputs from 0 to 1 the curves run from 0 to 1, a few leaving that range on the way, except the
 * cycle curve, which swings around 0. Interpolate only reads the curve's parameters. Those are set
 * through ApplyAttribute, which matches names without regard to case, parses with
 * ApplyFloatAttribute and hands other names to OnUnhandledAttribute.
 */
#include "SInterpolator.h"

#include <cmath>
#include <cwchar>

#include "SLayoutSize.h"

namespace LOOM {

namespace {

// Pi as the framework writes it (float bits 0x40490FDA), so curves match it exactly.
constexpr float kPi = 3.1415925f;

// The floats next to 1 are about 6e-8 away, more than the tolerance, so only exactly 1 passes.
bool IsOne(float factor) { return std::fabs(factor - 1.0f) < 1e-8f; }

float Bounce(float s) { return s * s * 8.0f; }

bool NameIs(const TStringT<wchar_t>& name, const wchar_t* attribute) { return _wcsicmp(name, attribute) == 0; }

}  // namespace

HRESULT SInterpolatorBase::ApplyFloatAttribute(float* parameter, const TStringT<wchar_t>& value) {
    const wchar_t* end = nullptr;
    double v = ReadLeadingNumber(value, &end);
    // ReadLeadingNumber sets end back to the start when it finds no digits, and the parameter then
    // keeps its value. Text after the number is ignored, so "2.5x" sets 2.5.
    if (end != static_cast<const wchar_t*>(value)) *parameter = static_cast<float>(v);
    return S_FALSE;
}

float SLinearInterpolator::Interpolate(float input) const { return input; }

float SAccelerateInterpolator::Interpolate(float input) const {
    if (IsOne(factor_)) return input * input;
    return static_cast<float>(std::pow(static_cast<double>(input), doubleFactor_));
}

float SDecelerateInterpolator::Interpolate(float input) const {
    // The general formula with exponent 2, without the cost of pow: input 0.5 gives 0.75. A factor
    // of 2 would give 1 - 0.5^4 = 0.9375.
    if (IsOne(factor_)) return 1.0f - (1.0f - input) * (1.0f - input);
    return static_cast<float>(1.0 - std::pow(1.0 - input, 2.0 * factor_));
}

HRESULT SDecelerateInterpolator::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                                BOOL loading) {
    if (!NameIs(name, L"factor")) return OnUnhandledAttribute(name, value, loading);
    return OnAttributeApplied(name, value, loading, ApplyFloatAttribute(&factor_, value));
}

float SAccelerateDecelerateInterpolator::Interpolate(float input) const {
    // The angle runs from pi to two pi, so the cosine climbs from -1 to 1 and is scaled to 0 to 1;
    // input 0.25 gives about 0.146.
    return std::cos((input + 1.0f) * kPi) * 0.5f + 0.5f;
}

float SAnticipateInterpolator::Interpolate(float input) const {
    // Negative until input passes tension / (tension + 1), which is the pull back before the
    // start: tension 2 at input 0.5 gives 0.25 * (1.5 - 2) = -0.125.
    return input * input * ((tension_ + 1.0f) * input - tension_);
}

HRESULT SAnticipateInterpolator::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                                BOOL loading) {
    if (!NameIs(name, L"tension")) return OnUnhandledAttribute(name, value, loading);
    return OnAttributeApplied(name, value, loading, ApplyFloatAttribute(&tension_, value));
}

float SOvershootInterpolator::Interpolate(float input) const {
    // The anticipate curve turned around both ends: with tension 2, input 0.5 gives u = -0.5 and
    // 0.25 * 0.5 + 1 = 1.125, past the target before settling on 1.
    float u = input - 1.0f;
    return u * u * ((tension_ + 1.0f) * u + tension_) + 1.0f;
}

HRESULT SOvershootInterpolator::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                               BOOL loading) {
    if (!NameIs(name, L"tension")) return OnUnhandledAttribute(name, value, loading);
    return OnAttributeApplied(name, value, loading, ApplyFloatAttribute(&tension_, value));
}

float SAnticipateOvershootInterpolator::Interpolate(float input) const {
    // Only the product of the two tensions shapes the curve. Each half is a half-size anticipate
    // or overshoot curve, and both give 0.5 at input 0.5, so they join without a jump.
    float s = tension_ * extraTension_;
    float u = input * 2.0f;
    if (input < 0.5f) return 0.5f * u * u * ((s + 1.0f) * u - s);
    float v = u - 2.0f;
    return 0.5f * (v * v * ((s + 1.0f) * v + s) + 2.0f);
}

HRESULT SAnticipateOvershootInterpolator::ApplyAttribute(const TStringT<wchar_t>& name,
                                                         const TStringT<wchar_t>& value, BOOL loading) {
    if (NameIs(name, L"tension")) return OnAttributeApplied(name, value, loading, ApplyFloatAttribute(&tension_, value));
    if (NameIs(name, L"extraTension")) {
        return OnAttributeApplied(name, value, loading, ApplyFloatAttribute(&extraTension_, value));
    }
    return OnUnhandledAttribute(name, value, loading);
}

float SBounceInterpolator::Interpolate(float input) const {
    // The four parabolas meet near 1 and dip to 0.7, 0.9 and 0.95 between. The scale, limits and
    // offsets belong together; changing one opens a jump at a join.
    float s = input * 1.1226f;
    if (s < 0.3535f) return Bounce(s);
    if (s < 0.7408f) return Bounce(s - 0.54719f) + 0.7f;
    if (s < 0.9644f) return Bounce(s - 0.8526f) + 0.9f;
    return Bounce(s - 1.0435f) + 0.95f;
}

float SCycleInterpolator::Interpolate(float input) const { return std::sin(2.0f * cycles_ * kPi * input); }

HRESULT SCycleInterpolator::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                           BOOL loading) {
    if (!NameIs(name, L"cycles")) return OnUnhandledAttribute(name, value, loading);
    return OnAttributeApplied(name, value, loading, ApplyFloatAttribute(&cycles_, value));
}

}  // namespace LOOM
