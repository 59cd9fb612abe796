// The box and focus skins of a check box or radio box, and the room the box takes beside
// the text.
#pragma once

#include "SWindow.h"

namespace LOOM {

struct BoxSkins {
    BoxSkins(const wchar_t* boxName, const wchar_t* focusName);

    // S_FALSE or S_OK (redraw) when the attribute names one of the skins, else E_NOTIMPL.
    HRESULT ApplyAttribute(SWindow& owner, const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                           BOOL loading);
    void Colorize(COLORREF colour);
    void Rescale(SWindow& owner, int scale);
    // The box picture's size; a fixed size stands in without a skin.
    SIZE BoxSize() const;
    // The box picture of the state (eight-state mapping), or the drawn stand-in without a skin.
    void DrawBox(IRenderTarget* target, const RECT* rect, DWORD state, bool round) const;
    // A text of this size with the box beside it.
    SIZE BesideBox(SIZE text) const;

    ISkinObj* box;    // owned by the skin pool
    ISkinObj* focus;  // owned by the skin pool
};

}  // namespace LOOM
