// A style's font slot: a font description and the font the pool gives for it at a scale.
#pragma once

#include "IRender.h"
#include "SRefPtr.h"
#include "TStringT.h"

namespace LOOM {

class SScaledFont {
public:
    // Stores the description and fetches its font at the scale.
    void Set(const TStringT<wchar_t>& description, int scale);
    // Fetches the font again at a new scale (nothing without a description).
    void Rescale(int scale);
    IFont* Get() const { return font_; }
    const TStringT<wchar_t>& GetDescription() const { return description_; }

private:
    TStringT<wchar_t> description_;
    SRefPtr<IFont> font_;
};

}  // namespace LOOM
