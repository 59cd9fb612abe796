// Small helpers shared by the controls: attribute integers and the built-in skins.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cwchar>

#include "IRender.h"
#include "ISkinObj.h"

namespace LOOM {

// A decimal or "0x" hexadecimal integer attribute value; 0 when it is not a number.
int ReadControlInt(const wchar_t* value);
// A colour attribute into the slot; an empty value is refused (E_FAIL), else the result given.
HRESULT ReadColourAttr(COLORREF& slot, const wchar_t* value, HRESULT applied);
// The keyword's index in the list (compared exactly), or -1.
template <size_t N>
int KeywordIndex(const wchar_t* value, const wchar_t* const (&words)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (value && std::wcscmp(value, words[i]) == 0) return static_cast<int>(i);
    }
    return -1;
}
// A pen selected into a target for the scope's life; the previous object is put back after.
class ScopedPen {
public:
    ScopedPen(IRenderTarget* target, int style, COLORREF colour, int width);
    ~ScopedPen();
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;
    // FALSE when no pen could be made (nothing is selected then).
    BOOL IsValid() const { return pen_ != nullptr; }

private:
    IRenderTarget* target_;
    IPen* pen_ = nullptr;
    IRenderObj* old_ = nullptr;
};
// The built-in skin of that name at scale 100, or null when no system resources are loaded.
ISkinObj* SystemSkin(const wchar_t* name);
// The picture size of a skin, or the fallback when there is no skin.
SIZE SkinPartSize(ISkinObj* skin, SIZE fallback);

}  // namespace LOOM

namespace LOOM {

// Size of the box a check or radio box draws when it has no box skin.
constexpr SIZE kFallbackBoxSize{13, 13};
// The box of a check or radio box without a skin: a framed square (round: a circle) whose
// inside is filled when checked and greyed when disabled.
void DrawFallbackBox(IRenderTarget* target, const RECT* box, DWORD state, bool round);
// Picture of the eight-state mapping: 0-3 unchecked normal/hover/pushed/disabled, +4 checked.
int EightStatePart(DWORD state);

}  // namespace LOOM
