// The look of one native menu tree: skins, sizes, colours, font and translation context. Every
// menu handle of the tree holds one reference on it in its menu data.
#pragma once

#include <windows.h>

#include "IObjRef.h"
#include "IRender.h"
#include "ISkinObj.h"
#include "SObjectImpl.h"
#include "SRefPtr.h"
#include "TStringT.h"

namespace LOOM {

class SMenuAttr : public TObjRefImpl<IObjRef>, public SObjectImpl<IObject> {
public:
    static const wchar_t* StaticClassTag() { return L"menuattr"; }

    // Item height when neither the menu nor its item skin gives one.
    static constexpr int kFallbackItemHeight = 24;

    SMenuAttr();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"menuattr"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void OnXmlLoaded(pugi::xml_node element) override;

    ISkinObj* itemSkin_ = nullptr;  // skins are owned by the skin pools
    ISkinObj* iconSkin_ = nullptr;
    ISkinObj* sepSkin_ = nullptr;
    ISkinObj* checkSkin_ = nullptr;
    int itemHeight_ = 0;
    int iconMargin_ = 2;
    int textMargin_ = 5;
    COLORREF colorText_;
    COLORREF colorTextSel_;
    COLORREF colorTextGray_;
    SIZE iconSize_{16, 16};
    SRefPtr<IFont> font_;
    TStringT<wchar_t> trCtx_;
    int maxWidth_ = -1;
};

}  // namespace LOOM
