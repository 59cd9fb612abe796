// A button drawn by its picture alone: no focus frame.
#pragma once

#include "control/SButton.h"

namespace LOOM {

class SImageButton : public SButton {
public:
    static const wchar_t* StaticClassTag() { return L"imgbtn"; }

    SImageButton() { SetAttrBit(kAttrDrawFocusRect, FALSE); }

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"imgbtn"; }
};

}  // namespace LOOM
