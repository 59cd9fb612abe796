/*
 * Small helpers the controls share: reading numbers and colours from attribute text, fetching
 * system skins, and drawing a check or radio box when no skin is there. ScopedPen keeps a pen
 * selected for the length of a scope, which the fallback drawing relies on.
 */
#include "control/ControlValues.h"

#include "SNamedValueResolve.h"

#include <shlwapi.h>

#include "SSkinPoolMgr.h"

namespace LOOM {

// Accepts decimal and 0x-prefixed text, so "0x1F" gives 31. Missing or unreadable text gives 0,
// which a caller can't tell from a real zero.
int ReadControlInt(const wchar_t* value) {
    int result = 0;
    if (!value || !StrToIntExW(value, STIF_SUPPORT_HEX, &result)) return 0;
    return result;
}

// Empty text fails and leaves the slot as it was; otherwise the caller's own success code comes
// back.
HRESULT ReadColourAttr(COLORREF& slot, const wchar_t* value, HRESULT applied) {
    if (!value || !*value) return E_FAIL;
    slot = ResolveColorValue(value);
    return applied;
}

ISkinObj* SystemSkin(const wchar_t* name) {
    SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
    return pools ? pools->GetSkin(name, 100) : nullptr;
}

ScopedPen::ScopedPen(IRenderTarget* target, int style, COLORREF colour, int width) : target_(target) {
    if (FAILED(target->CreatePen(style, colour, width, &pen_)) || !pen_) {
        pen_ = nullptr;
        return;
    }
    target->SelectObject(pen_, &old_);
}

ScopedPen::~ScopedPen() {
    // The previous object is selected again before the pen is released, so the target does not
    // lose a pen still in use.
    if (old_) {
        target_->SelectObject(old_);
        old_->Release();
    }
    if (pen_) pen_->Release();
}

SIZE SkinPartSize(ISkinObj* skin, SIZE fallback) { return skin ? skin->GetPartSize() : fallback; }

}  // namespace LOOM

namespace LOOM {

int EightStatePart(DWORD state) {
    int part = 0;
    // The first matching bit wins, in the order 0x10, 0x2, 0x1, and 0x4 then moves the result to
    // the second four parts: state 0x14 gives 3 + 4 = 7.
    if (state & 0x10) part = 3;
    else if (state & 0x2) part = 2;
    else if (state & 0x1) part = 1;
    return (state & 0x4) ? part + 4 : part;
}

void DrawFallbackBox(IRenderTarget* target, const RECT* box, DWORD state, bool round) {
    bool disabled = (state & 0x10) != 0;
    ScopedPen pen(target, PS_SOLID, disabled ? 0xFFA0A0A0 : 0xFF404040, 1);
    if (!pen.IsValid()) return;
    RECT frame = *box;
    if (round) target->DrawEllipse(&frame);
    else target->DrawRectangle(&frame);
    if (state & 0x4) {
        RECT mark = frame;
        // The mark sits three pixels inside the frame on each side, so a box 16 wide gets a mark
        // 10 wide.
        InflateRect(&mark, -3, -3);
        COLORREF colour = disabled ? 0xFFA0A0A0 : ((state & 0x3) ? 0xFFD77800 : 0xFF202020);
        if (round) {
            IBrush* brush = nullptr;
            if (SUCCEEDED(target->CreateSolidBrush(colour, &brush)) && brush) {
                IRenderObj* oldBrush = nullptr;
                target->SelectObject(brush, &oldBrush);
                target->FillEllipse(&mark);
                if (oldBrush) {
                    target->SelectObject(oldBrush);
                    oldBrush->Release();
                }
                brush->Release();
            }
        } else {
            target->FillSolidRect(&mark, colour);
        }
    }
}

}  // namespace LOOM
