/*
 * Holds the look of a menu: skins, colours, sizes and font. The constructor fills in system
 * colours and built-in skins, ApplyAttribute then overrides single values from the XML, and
 * OnXmlLoaded finally supplies an item height and a font if none were set. That order matters,
 * because the last step takes an item height of 0 or a null font as not given.
 */
#include "control/SMenuAttr.h"

#include <cstdio>
#include <cwchar>

#include "ParseColor.h"
#include "SFontPool.h"
#include "SNamedValueResolve.h"
#include "SSkinPoolMgr.h"
#include "ScreenBound.h"
#include "control/ControlValues.h"

namespace LOOM {

namespace {

// System colours are stored opaque, as the menu draws them.
COLORREF Opaque(DWORD colour) { return colour | 0xFF000000u; }

// Gives null when there is no skin pool or the name is empty, so an attribute with an empty value
// removes the default skin.
ISkinObj* MenuSkin(const wchar_t* name) {
    SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
    return (pools && name && *name) ? pools->GetSkin(name, 100) : nullptr;
}

}  // namespace

SMenuAttr::SMenuAttr()
    : colorText_(Opaque(::GetSysColor(COLOR_MENUTEXT))),
      colorTextSel_(Opaque(::GetSysColor(COLOR_HIGHLIGHTTEXT))),
      colorTextGray_(Opaque(::GetSysColor(COLOR_GRAYTEXT))) {
    itemSkin_ = MenuSkin(L"_skin.sys.menu.skin");
    sepSkin_ = MenuSkin(L"_skin.sys.menu.sep");
    checkSkin_ = MenuSkin(L"_skin.sys.menu.check");
}

BOOL SMenuAttr::IsClassName(const wchar_t* name) const { return name && std::wcscmp(name, L"menuattr") == 0; }

HRESULT SMenuAttr::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    // Each table pairs an attribute name with the address of the member it sets, so another
    // attribute of the same kind needs just one more row.
    struct SkinSlot {
        const wchar_t* name;
        ISkinObj** slot;
    } skins[] = {{L"itemSkin", &itemSkin_}, {L"iconSkin", &iconSkin_}, {L"sepSkin", &sepSkin_}, {L"checkSkin", &checkSkin_}};
    for (const SkinSlot& skin : skins) {
        if (!AttributeNameIs(name, skin.name)) continue;
        *skin.slot = MenuSkin(value);
        return S_OK;
    }
    struct IntSlot {
        const wchar_t* name;
        const char* logName;
        // Heights and widths are bounded against different screen dimensions, so each row names
        // its axis.
        ScreenAxis axis;
        int* slot;
    } ints[] = {{L"itemHeight", "the menu's itemHeight", ScreenAxis::kHeight, &itemHeight_},
                {L"iconMargin", "the menu's iconMargin", ScreenAxis::kWidth, &iconMargin_},
                {L"textMargin", "the menu's textMargin", ScreenAxis::kWidth, &textMargin_},
                {L"maxWidth", "the menu's maxWidth", ScreenAxis::kWidth, &maxWidth_}};
    for (const IntSlot& slot : ints) {
        if (!AttributeNameIs(name, slot.name)) continue;
        *slot.slot = BoundToScreen(ReadControlInt(value), slot.axis, slot.logName);
        return S_OK;
    }
    // "cororTextGray" is the attribute's name as menus are written.
    struct ColourSlot {
        const wchar_t* name;
        COLORREF* slot;
    } colours[] = {{L"colorText", &colorText_}, {L"colorTextSel", &colorTextSel_}, {L"cororTextGray", &colorTextGray_}};
    for (const ColourSlot& colour : colours) {
        if (!AttributeNameIs(name, colour.name)) continue;
        // An empty value is refused before the slot is written, and the earlier colour stays.
        if (value.IsEmpty()) return E_FAIL;
        *colour.slot = ResolveColorValue(value);
        return S_OK;
    }
    if (AttributeNameIs(name, L"iconSize")) {
        int w = 0;
        int h = 0;
        // Both numbers are required: "16,16" is accepted, while "16" alone fails and leaves the
        // size as it was.
        if (std::swscanf(value, L"%d,%d", &w, &h) != 2) return E_INVALIDARG;
        iconSize_ = SIZE{BoundToScreen(w, ScreenAxis::kWidth, "the menu's iconSize"),
                         BoundToScreen(h, ScreenAxis::kHeight, "the menu's iconSize")};
        return S_OK;
    }
    if (AttributeNameIs(name, L"font")) {
        SFontPool* fonts = SFontPool::GetSingletonPtr();
        IFont* font = fonts ? fonts->FindOrCreateFont(value, 100) : nullptr;
        // Stored even when the lookup fails; the null font is then replaced in OnXmlLoaded.
        font_ = font;
        return font ? S_OK : E_FAIL;
    }
    if (AttributeNameIs(name, L"trCtx")) {
        trCtx_ = ResolveStringValue(value);
        return S_OK;
    }
    return SObjectImpl<IObject>::ApplyAttribute(name, value, loading);
}

void SMenuAttr::OnXmlLoaded(pugi::xml_node) {
    // A height from the XML wins. Without one, a skin part 24 px high gives 24 px items.
    if (itemHeight_ == 0 && itemSkin_) itemHeight_ = itemSkin_->GetPartSize().cy;
    // A colour skin has no size of its own: items would vanish.
    if (itemHeight_ <= 0) itemHeight_ = kFallbackItemHeight;
    if (!font_) {
        if (SFontPool* fonts = SFontPool::GetSingletonPtr()) font_ = fonts->FindOrCreateFont(L"", 100);
    }
}

}  // namespace LOOM
