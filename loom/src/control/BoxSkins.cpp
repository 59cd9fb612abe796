/*
 * Gathers what an owning control does with its box skin and its focus skin: taking them from
 * attributes, tinting, rescaling, measuring and drawing. A null skin is a normal state throughout:
 * measuring then uses a fixed size and drawing a plain outlined box, so owners need no check of
 * their own.
 */
#include "control/BoxSkins.h"

#include <algorithm>

#include "SSkinPoolMgr.h"
#include "control/ControlValues.h"

namespace LOOM {

BoxSkins::BoxSkins(const wchar_t* boxName, const wchar_t* focusName)
    : box(SystemSkin(boxName)), focus(SystemSkin(focusName)) {}

HRESULT BoxSkins::ApplyAttribute(SWindow& owner, const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                 BOOL loading) {
    ISkinObj** slot = AttributeNameIs(name, L"skin") ? &box : AttributeNameIs(name, L"focusSkin") ? &focus : nullptr;
    // Tells the owner that the attribute is neither of the two skins, so it can try its other
    // handlers.
    if (!slot) return E_NOTIMPL;
    SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
    *slot = pools ? pools->GetSkin(value, owner.GetScale()) : nullptr;
    return loading ? S_FALSE : S_OK;
}

void BoxSkins::Colorize(COLORREF colour) {
    if (focus) focus->Colorize(colour);
    if (box) box->Colorize(colour);
}

void BoxSkins::Rescale(SWindow& owner, int scale) {
    owner.RescaleSkin(box, scale);
    owner.RescaleSkin(focus, scale);
}

SIZE BoxSkins::BoxSize() const { return SkinPartSize(box, kFallbackBoxSize); }

void BoxSkins::DrawBox(IRenderTarget* target, const RECT* rect, DWORD state, bool round) const {
    if (!box) {
        DrawFallbackBox(target, rect, state, round);
        return;
    }
    int part = EightStatePart(state);
    // A skin may have fewer than eight parts: with four, state 0x4 asks for part 4 and gets part
    // 0.
    if (part >= box->GetPartCount()) part = 0;
    box->DrawPart(target, rect, part);
}

SIZE BoxSkins::BesideBox(SIZE text) const {
    SIZE size = BoxSize();
    return SIZE{text.cx + size.cx + 4, std::max(text.cy, size.cy)};
}

}  // namespace LOOM
