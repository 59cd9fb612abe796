// The window element's attributes: the table of window attributes, the hand-off of the others
// to the style, the layout and the layout parameters, and what a change does at run time.
#include <shlwapi.h>

#include "SApplication.h"
#include "SObjectInfo.h"
#include "SSkinPoolMgr.h"
#include "SStringConvert.h"
#include "SStylePool.h"
#include "SWindow.h"
#include "SXml.h"
#include "SNamedValueResolve.h"

namespace LOOM {

namespace {

// These sit above the low 16 bits of a helper's result, so OnAttributeApplied can mask with 0xFFFF
// to read the plain S_OK or S_FALSE and still see who took the attribute. S_OK from the layout
// becomes 0x20000 and S_FALSE becomes 0x20001; both stay non-negative and still count as success.
constexpr HRESULT kTakenByStyle = 0x10000;
constexpr HRESULT kTakenByLayout = 0x20000;
constexpr HRESULT kTakenByLayoutParam = 0x40000;

bool NameIs(const TStringT<wchar_t>& name, const wchar_t* attribute) { return AttributeNameIs(name, attribute); }

// "IDOK" ... "IDIGNORE" (any case), or a leading decimal number; FALSE leaves the id alone.
BOOL ParseIdValue(const wchar_t* value, int* id) {
    static const struct {
        const wchar_t* name;
        int id;
    } kNamedIds[] = {
        {L"IDOK", IDOK},       {L"IDCANCEL", IDCANCEL}, {L"IDCLOSE", IDCLOSE},
        {L"IDHELP", IDHELP},   {L"IDABORT", IDABORT},   {L"IDYES", IDYES},
        {L"IDNO", IDNO},       {L"IDRETRY", IDRETRY},   {L"IDIGNORE", IDIGNORE},
    };
    if (!value || !*value) return FALSE;
    // Text that starts with "ID" is only ever taken as a name: "IDFOO" matches no entry and
    // returns FALSE instead of being read as a number.
    if ((value[0] == L'I' || value[0] == L'i') && (value[1] == L'D' || value[1] == L'd')) {
        for (const auto& named : kNamedIds) {
            if (AttributeNameIs(value, named.name)) {
                *id = named.id;
                return TRUE;
            }
        }
        return FALSE;
    }
    StrToIntExW(value, STIF_DEFAULT, id);
    return TRUE;
}

// The number starts at 0, so text without a leading number gives 0. The flags decide whether a
// hexadecimal form such as "0x1F" is accepted.
int ReadInteger(const wchar_t* value, DWORD flags) {
    int number = 0;
    StrToIntExW(value, flags, &number);
    return number;
}

}  // namespace

// Each branch stores its value and chooses a result: S_OK makes OnAttributeApplied repaint at run
// time, S_FALSE says that nothing more is needed. While loading, most branches only store, because
// LoadXml sends WM_CREATE and WM_SHOWWINDOW and requests the layout afterwards.
HRESULT SWindow::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    HRESULT result;
    if (NameIs(name, L"layout")) {
        result = ApplyLayoutAttr(value, loading);
    } else if (NameIs(name, L"class")) {
        // This comes back into ApplyAttribute for the attributes of the class, and each of them
        // arranges its own repaint or layout, so S_FALSE is enough here.
        ApplyStyleClass(value, loading);
        result = S_FALSE;
    } else if (NameIs(name, L"id")) {
        ParseIdValue(value, &id_);
        result = S_FALSE;
    } else if (NameIs(name, L"name")) {
        name_ = value;
        // A nonzero id wins in either order: one set before the name is kept, and one that follows
        // the name overwrites the id looked up here.
        if (id_ == 0) {
            SApplication* app = SApplication::GetSingletonPtr();
            id_ = app ? app->NameToId(name_) : 0;
        }
        result = S_FALSE;
    } else if (NameIs(name, L"skin")) {
        ApplySkinAttr(skin_, value);
        // The skin can affect the size only where a side wraps its content; with fixed sides the
        // repaint from S_OK is enough.
        if (!loading && IsWrapContentAny()) RequestLayout(this, TRUE);
        result = loading ? S_FALSE : S_OK;
    } else if (NameIs(name, L"ncskin")) {
        ApplySkinAttr(ncSkin_, value);
        result = S_OK;
    } else if (NameIs(name, L"data")) {
        // The step through UINT prevents sign extension on 64-bit builds: "-1" is stored as
        // 0xFFFFFFFF, not with all 64 bits set.
        userData_ = static_cast<ULONG_PTR>(static_cast<UINT>(ReadInteger(value, STIF_SUPPORT_HEX)));
        result = S_FALSE;
    } else if (NameIs(name, L"text")) {
        text_.SetText(ResolveStringValue(value));
        result = S_OK;
    } else if (NameIs(name, L"enable")) {
        BOOL enable = AttributeToBool(value);
        if (loading) {
            // The own bit as well: a window disabled in its layout stays disabled when its
            // parent is disabled and enabled again.
            SetAttrBit(kAttrOwnDisabled, !enable);
            // The state is set directly here, without the WM_ENABLE that SetEnabled sends.
            // Disabling also drops the hover state.
            if (enable) ModifyState(0, WndState_Disable, FALSE);
            else ModifyState(WndState_Disable, WndState_Hover, FALSE);
        } else {
            SetEnabled(enable, TRUE);
        }
        result = S_FALSE;
    } else if (NameIs(name, L"visible") || NameIs(name, L"show")) {
        BOOL show = AttributeToBool(value);
        // While loading only the own bit changes. The WM_SHOWWINDOW that LoadXml sends later with
        // reason 1 finds the bit cleared and turns it into WndState_Invisible.
        if (loading) SetAttrBit(kAttrVisible, show);
        else SetVisible(show, TRUE);
        result = S_FALSE;
    } else if (NameIs(name, L"display")) {
        BOOL display = AttributeToBool(value);
        SetAttrBit(kAttrDisplay, display);
        if (!loading) RequestLayout(this, TRUE);
        result = loading ? S_FALSE : S_OK;
    } else if (NameIs(name, L"cache")) {
        BOOL cache = AttributeToBool(value);
        SetAttrBit(kAttrCache, cache);
        if (!loading) {
            UpdateCacheMode();
            InvalidateArea(nullptr);
        }
        result = S_FALSE;
    } else if (NameIs(name, L"alpha")) {
        int alpha = ReadInteger(value, STIF_DEFAULT);
        // Clamped before the cast, which would otherwise wrap: "300" gives 255 here rather than
        // 44, and "-5" gives 0.
        style_.SetAlpha(static_cast<BYTE>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha));
        if (!loading) {
            if (!IsLayered()) UpdateCacheMode();
            InvalidateArea(nullptr);
        }
        result = loading ? S_FALSE : S_OK;
    } else if (NameIs(name, L"layeredWindow")) {
        BOOL layered = AttributeToBool(value);
        SetAttrBit(kAttrLayered, layered);
        if (!loading) UpdateLayerMode();
        result = loading ? S_FALSE : S_OK;
    } else if (NameIs(name, L"trackMouseEvent")) {
        BOOL track = AttributeToBool(value);
        style_.SetTrackMouseEvent(track);
        // While loading only the style flag is stored; HandleCreate reads it and registers the
        // window with the container.
        if (!loading && container_) {
            if (track) container_->AddTrackMouseEvent(handle_);
            else container_->RemoveTrackMouseEvent(handle_);
        }
        result = S_FALSE;
    } else if (NameIs(name, L"tip")) {
        SetTipText(ResolveStringValue(value));
        result = S_FALSE;
    } else if (NameIs(name, L"msgTransparent")) {
        SetAttrBit(kAttrMsgTransparent, AttributeToBool(value));
        result = S_FALSE;
    } else if (NameIs(name, L"maxWidth")) {
        maxWidth_ = ResolveDimensionValue(value);
        result = S_FALSE;
    } else if (NameIs(name, L"clipClient")) {
        SetAttrBit(kAttrClipClient, AttributeToBool(value));
        result = S_FALSE;
    } else if (NameIs(name, L"focusable")) {
        SetAttrBit(kAttrFocusable, AttributeToBool(value));
        result = S_FALSE;
    } else if (NameIs(name, L"drawFocusRect")) {
        SetAttrBit(kAttrDrawFocusRect, AttributeToBool(value));
        result = S_OK;
    } else if (NameIs(name, L"float")) {
        floating_ = AttributeToBool(value);
        result = S_FALSE;
    } else {
        // OfferToHelpers calls OnAttributeApplied itself, so this path must return without
        // reaching the call below, or the attribute would be recorded twice.
        return OfferToHelpers(name, value, loading);
    }
    return OnAttributeApplied(name, value, loading, result);
}

// The first helper with a non-negative result takes the attribute, so a name known to both the
// style and the layout goes to the style. What all three refuse is tried as a script event handler
// and is not recorded.
HRESULT SWindow::OfferToHelpers(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    HRESULT result = style_.ApplyAttribute(name, value, loading);
    if (result >= 0) return OnAttributeApplied(name, value, loading, result | kTakenByStyle);
    result = layout_->ApplyAttribute(name, value, loading);
    if (result >= 0) return OnAttributeApplied(name, value, loading, result | kTakenByLayout);
    result = layoutParam_->ApplyAttribute(name, value, loading);
    if (result >= 0) return OnAttributeApplied(name, value, loading, result | kTakenByLayoutParam);
    return OnUnhandledAttribute(name, value, loading);
}

HRESULT SWindow::OnAttributeApplied(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading,
                                    HRESULT result) {
    RecordAttribute(name, value);
    // A nonzero low word (S_FALSE, or a failure such as E_INVALIDARG) ends here without a repaint.
    // S_OK from the layout parameters arrives as 0x40000, passes, and makes the parent arrange its
    // children again; S_OK from the style arrives as 0x10000 and only repaints.
    if ((result & 0xFFFF) != 0 || loading) return result;
    if ((result & (kTakenByLayout | kTakenByLayoutParam)) && parent_) parent_->RequestLayout(parent_, TRUE);
    else InvalidateArea(nullptr);
    return result;
}

void SWindow::RecordAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value) {
    // The store is created with the first recorded attribute. Without an application or a factory
    // nothing is kept, and the next attribute tries again.
    if (!attributeStore_) {
        SApplication* app = SApplication::GetSingletonPtr();
        IAttributeStorageFactory* factory = app ? app->GetAttributeStorageFactory() : nullptr;
        if (factory) attributeStore_.Attach(factory->CreateAttributeStorage(this, name, value));
    }
    if (attributeStore_) attributeStore_->OnSetAttribute(name, value);
}

TStringT<wchar_t> SWindow::QueryAttribute(const TStringT<wchar_t>& name) const {
    return attributeStore_ ? attributeStore_->OnGetAttribute(name) : TStringT<wchar_t>();
}

// The attribute name is taken as an event name and the value as the script function for it,
// converted to UTF-8. FireEvent later finds it through ScriptHandlerOf. Without a script module
// the attribute fails.
HRESULT SWindow::OnUnhandledAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL) {
    if (!container_ || !container_->GetScriptModule()) return E_FAIL;
    TStringT<char> handler = ConvertWideToMultiByte(value, CP_UTF8);
    return eventSet_.AttachScriptHandler(name, handler) ? S_FALSE : E_FAIL;
}

HRESULT SWindow::ApplyLayoutAttr(const TStringT<wchar_t>& value, BOOL) {
    SApplication* app = SApplication::GetSingletonPtr();
    TStringT<wchar_t> tag = value;
    tag.MakeLower();
    IObject* object = app ? app->CreateObject(SObjectInfo(tag, kObjectKindLayout)) : nullptr;
    ILayout* layout = dynamic_cast<ILayout*>(object);
    if (!layout) {
        // The tag produced an object that is no layout: its reference is given back, and the
        // window keeps the layout it had.
        if (auto* counted = dynamic_cast<IObjRef*>(object)) counted->Release();
        return E_INVALIDARG;
    }
    layout_.Attach(layout);
    // Children placed by the old layout carry parameters the new one cannot read.
    for (SWindow* child = firstChild_; child; child = child->nextSibling_) {
        if (layout_->AcceptsParam(child->layoutParam_)) continue;
        ILayoutParam* param = layout_->CreateLayoutParam();
        if (!param) continue;
        if (layout_->AcceptsParam(param)) child->layoutParam_ = param;
        // The reference from CreateLayoutParam is given up on both paths, whether the child took
        // the parameter or the layout refused it.
        param->Release();
    }
    return S_OK;
}

void SWindow::ApplyStyleClass(const TStringT<wchar_t>& className, BOOL loading) {
    SStylePoolMgr* styles = SStylePoolMgr::GetSingletonPtr();
    pugi::xml_node style = styles ? styles->FindStyle(className) : pugi::xml_node();
    if (!style) return;
    pugi::xml_attribute layout = XmlAttribute(style, L"layout");
    // The layout goes first because the other attributes may be offered to layout_; applied later,
    // it would replace the object that had already received them. The mark makes the loop below
    // skip it.
    if (layout) {
        ApplyAttribute(XmlName(layout), XmlValue(layout), loading);
        SetXmlUserData(layout, 1);
    }
    for (pugi::xml_attribute attr = style.first_attribute(); attr; attr = attr.next_attribute()) {
        if (GetXmlUserData(attr)) continue;
        TStringT<wchar_t> attrName = XmlName(attr);
        // A class inside a class is not followed, since one that names itself would recurse
        // without end.
        if (NameIs(attrName, L"class")) continue;
        ApplyAttribute(attrName, XmlValue(attr), loading);
    }
    // The style node comes from the pool and serves other windows too: a mark left on it would
    // make the next use of the class skip its layout in the loop.
    if (layout) SetXmlUserData(layout, 0);
}

// The slot is a plain pointer, and no reference is taken or dropped here. Without a pool manager
// it becomes null.
void SWindow::ApplySkinAttr(ISkinObj*& slot, const TStringT<wchar_t>& name) {
    SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
    slot = pools ? pools->GetSkin(name, GetScale()) : nullptr;
}

}  // namespace LOOM
