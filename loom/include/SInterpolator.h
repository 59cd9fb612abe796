// Animation interpolators: they map the elapsed fraction of an animation to its progress.
// Every class answers its own XML tag and "interpolator_base", and is of object kind 4.
#pragma once

#include "IObjRef.h"
#include "SObjectImpl.h"

namespace LOOM {

// Gives each timing curve its own class, with one const call that takes the elapsed fraction and
// returns the progress. A curve's shape is held in float parameters that start from constructor or
// member defaults, and the classes overriding ApplyAttribute can take new values from XML. The
// fields shown hold only shape, no position in a running animation, so calls to Interpolate need
// no order among themselves; attributes have to be applied before the calls they should affect.
struct IInterpolator : IObjRef {
    virtual float Interpolate(float input) const = 0;
};

// Joins two separate bases: the counted IInterpolator side and the IObject side that carries tag,
// kind and attributes. Neither interface derives from the other, so a pointer to one must be
// converted through the object's class, never reinterpreted. Interpolate stays pure here, so this
// class cannot be instantiated.
class SInterpolatorBase : public TObjRefImpl<IInterpolator>, public SObjectImpl<IObject> {
    LOOM_CLASS_NAME(SInterpolatorBase, SObjectImpl<IObject>, L"interpolator_base", kObjectKindInterpolator)

protected:
    // Applies a float attribute read with "%f"; an unreadable value leaves the parameter as it was.
    HRESULT ApplyFloatAttribute(float* parameter, const TStringT<wchar_t>& value);
};

class SLinearInterpolator : public SInterpolatorBase {
    // The factory registry lower-cases tags, so a new interpolator tag must differ from the others
    // in more than case; otherwise AddClassFactory finds the key taken and returns FALSE.
    LOOM_CLASS_NAME(SLinearInterpolator, SInterpolatorBase, L"Linear", kObjectKindInterpolator)
    float Interpolate(float input) const override;
};

// Has no attribute of its own: a factor written in XML is not applied.
class SAccelerateInterpolator : public SInterpolatorBase {
    LOOM_CLASS_NAME(SAccelerateInterpolator, SInterpolatorBase, L"Accelerate", kObjectKindInterpolator)
    explicit SAccelerateInterpolator(float factor = 1.0f) : factor_(factor), doubleFactor_(2.0 * factor) {}
    float Interpolate(float input) const override;

private:
    float factor_;
    // Computed once in the constructor, so factor 1.5 gives 3.0 here; code that changes factor_
    // later must recompute it, or the two disagree.
    double doubleFactor_;
};

class SDecelerateInterpolator : public SInterpolatorBase {
    LOOM_CLASS_NAME(SDecelerateInterpolator, SInterpolatorBase, L"Decelerate", kObjectKindInterpolator)
    explicit SDecelerateInterpolator(float factor = 1.0f) : factor_(factor) {}
    float Interpolate(float input) const override;
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    float factor_;
};

class SAccelerateDecelerateInterpolator : public SInterpolatorBase {
    LOOM_CLASS_NAME(SAccelerateDecelerateInterpolator, SInterpolatorBase, L"AccelerateDecelerate",
                    kObjectKindInterpolator)
    float Interpolate(float input) const override;
};

class SAnticipateInterpolator : public SInterpolatorBase {
    LOOM_CLASS_NAME(SAnticipateInterpolator, SInterpolatorBase, L"Anticipate", kObjectKindInterpolator)
    float Interpolate(float input) const override;
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    // Without a constructor parameter, every new object starts at 2.0, and ApplyAttribute is the
    // only declared way to change it.
    float tension_ = 2.0f;
};

class SOvershootInterpolator : public SInterpolatorBase {
    LOOM_CLASS_NAME(SOvershootInterpolator, SInterpolatorBase, L"Overshoot", kObjectKindInterpolator)
    explicit SOvershootInterpolator(float tension = 2.0f) : tension_(tension) {}
    float Interpolate(float input) const override;
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    float tension_;
};

class SAnticipateOvershootInterpolator : public SInterpolatorBase {
    LOOM_CLASS_NAME(SAnticipateOvershootInterpolator, SInterpolatorBase, L"AnticipateOvershoot",
                    kObjectKindInterpolator)
    explicit SAnticipateOvershootInterpolator(float tension = 2.0f, float extraTension = 1.5f)
        : tension_(tension), extraTension_(extraTension) {}
    float Interpolate(float input) const override;
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    float tension_;
    float extraTension_;
};

class SBounceInterpolator : public SInterpolatorBase {
    LOOM_CLASS_NAME(SBounceInterpolator, SInterpolatorBase, L"Bounce", kObjectKindInterpolator)
    float Interpolate(float input) const override;
};

class SCycleInterpolator : public SInterpolatorBase {
    LOOM_CLASS_NAME(SCycleInterpolator, SInterpolatorBase, L"Cycle", kObjectKindInterpolator)
    explicit SCycleInterpolator(float cycles = 1.0f) : cycles_(cycles) {}
    float Interpolate(float input) const override;
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    // A float, so a fractional count such as 0.5 is kept as given, not rounded.
    float cycles_;
};

}  // namespace LOOM
