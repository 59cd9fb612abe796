/*
 * Combines up to four separate skins into one, each drawn for one control state. Attributes look
 * the state skins up by name in the skin pools, drawing passes a part number on to the matching
 * skin, and scaling looks the same names up again at the new scale.
 */
#include "SSKinGroup.h"

#include <cwchar>

#include "SSkinPoolMgr.h"

namespace LOOM {

namespace {

// The order is the part number: DrawPartImpl indexes states_ with it.
const wchar_t* const kStateNames[4] = {L"normal", L"hover", L"pushDown", L"disable"};

ISkinObj* SkinFromPools(const wchar_t* name, int scale) {
    SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
    return pools && name && *name ? pools->GetSkin(name, scale) : nullptr;
}

}  // namespace

// The first state present speaks for the whole group.
SIZE SSKinGroup::GetPartSize() const {
    for (const SRefPtr<ISkinObj>& skin : states_) {
        if (skin) return skin->GetPartSize();
    }
    return SIZE{0, 0};
}

// A missing state draws nothing; there is no fallback to normal. The state's skin is always asked
// for its own part 0.
void SSKinGroup::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (part < 0 || part >= 4 || !states_[part]) return;
    states_[part]->DrawPartAlpha(target, rect, 0, alpha);
}

void SSKinGroup::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinObjBase::CopyToScaled(target, scale);
    if (!target || !target->IsClassName(StaticClassTag())) return;
    // The class check above is what makes this cast valid.
    auto* copy = static_cast<SSKinGroup*>(target);
    for (int i = 0; i < 4; ++i) {
        if (!states_[i]) continue;
        // The same state skin at the new scale when a pool knows it by name, else the skin itself.
        ISkinObj* scaled = SkinFromPools(states_[i]->GetName(), scale);
        copy->states_[i] = scaled ? scaled : states_[i].Get();
    }
}

HRESULT SSKinGroup::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    for (int i = 0; i < 4; ++i) {
        if (wcscasecmp(name, kStateNames[i]) != 0) continue;
        // Uses the scale in force now, and an unknown name empties the state.
        states_[i] = SkinFromPools(value, scale_);
        return S_FALSE;
    }
    return SSkinObjBase::ApplyAttribute(name, value, loading);
}

}  // namespace LOOM
