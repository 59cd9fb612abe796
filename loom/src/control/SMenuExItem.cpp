/*
 * Provides the content of a popup menu: a root that stacks items and separators in one column, and
 * the rows themselves. The root owns the settings the rows share, such as skins, row height, icon
 * bar and offsets, and rows reach them through Root() when they measure and paint. Loading is
 * recursive: the root creates a row per element, and a row with nested items builds a further
 * SMenuEx from its own element, whose root loads in the same way down to a fixed depth.
 */
#include "control/SMenuExItem.h"

#include <algorithm>
#include <cwchar>

#include "SApplication.h"
#include "SNamedValueResolve.h"
#include "SSkinPoolMgr.h"
#include "SLog.h"
#include "SXml.h"
#include "SplitString.h"
#include "control/ControlValues.h"
#include "control/MenuNesting.h"
#include "control/SMenuEx.h"

namespace LOOM {

namespace {

// Attributes of a menu item that reach the root when an item's element is a sub-menu's root.
bool IsItemOnlyAttribute(const TStringT<wchar_t>& name) {
    return AttributeNameIs(name, L"icon") || AttributeNameIs(name, L"check") || AttributeNameIs(name, L"radio") ||
           AttributeNameIs(name, L"hotKey");
}

bool IsMenuTag(pugi::xml_node node) {
    TStringT<wchar_t> tag = XmlName(node);
    return AttributeNameIs(tag, L"menuItem") || AttributeNameIs(tag, L"sep");
}

// Top-left of a picture of the given size in the icon bar.
POINT IconOrigin(const RECT& bar, SIZE size, int iconX, int iconY) {
    // iconX counts from the bar's left edge either way. Centred, a 16 high picture in a 26 high
    // bar sits 5 below the top.
    int y = iconY == SMenuExRoot::kIconCentred ? bar.top + (bar.bottom - bar.top - size.cy) / 2 : bar.top + iconY;
    return POINT{bar.left + iconX, y};
}

}  // namespace

// The root.

SMenuExRoot::SMenuExRoot(SMenuEx* menu)
    : menu_(menu),
      itemHeight_(26.0f, SLayoutSize::dp),
      iconBarWidth_(24.0f, SLayoutSize::dp),
      textOffset_(0.0f, SLayoutSize::px),
      minWidth_(100.0f, SLayoutSize::dp),
      subMenuOffset_(0.0f, SLayoutSize::px) {
    // Icons get no default, so they are not drawn until iconSkin is given. The names must be set
    // before ApplyScale below, which turns them into skins.
    skinNames_[kItem] = L"_skin.sys.menu.skin";
    skinNames_[kCheck] = L"_skin.sys.menu.check";
    skinNames_[kArrow] = L"_skin.sys.menu.arrow";
    skinNames_[kSep] = L"_skin.sys.menu.sep";
    ApplyAttribute(L"layout", L"vbox", TRUE);
    ApplyScale(100);
}

BOOL SMenuExRoot::IsClassName(const wchar_t* name) const {
    return name && (std::wcscmp(name, L"menuRoot") == 0 || SWindow::IsClassName(name));
}

HRESULT SMenuExRoot::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    // The order must match the skin index values, since the position found here is used as the
    // slot.
    static const wchar_t* const kSkinAttributes[kSkinCount] = {L"itemSkin", L"iconSkin", L"checkSkin", L"arrowSkin",
                                                               L"sepSkin"};
    for (int i = 0; i < kSkinCount; ++i) {
        if (!AttributeNameIs(name, kSkinAttributes[i])) continue;
        // The name is kept because ApplyScale looks the skin up again at each new scale.
        skinNames_[i] = value;
        skins_[i] = value.IsEmpty() ? nullptr : SSkinPoolMgr::GetSingletonPtr()->GetSkin(value, GetScale());
        return S_FALSE;
    }
    struct SizeAttribute {
        const wchar_t* name;
        SLayoutSize* slot;
    } sizes[] = {{L"itemHeight", &itemHeight_},
                 {L"iconBarWidth", &iconBarWidth_},
                 {L"textOffset", &textOffset_},
                 {L"minWidth", &minWidth_},
                 {L"subMenuOffset", &subMenuOffset_}};
    for (const SizeAttribute& size : sizes) {
        if (!AttributeNameIs(name, size.name)) continue;
        *size.slot = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"iconPos")) {
        SDynArray<TStringT<wchar_t>> parts;
        // "4,6" puts the picture at 4, 6 in the bar and "4" leaves it centred vertically; three
        // parts are refused before anything changes.
        int count = SplitStringByChar(value, L',', parts);
        if (count < 1 || count > 2) return E_INVALIDARG;
        iconX_ = ReadControlInt(parts[0]);
        iconY_ = count == 2 ? ReadControlInt(parts[1]) : kIconCentred;
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"contextHelpId")) {
        contextHelpId_ = ReadControlInt(value);
        return S_FALSE;
    }
    // The menu's host takes the translation context; an item element that is a sub-menu's root
    // also carries the item's own attributes.
    if (AttributeNameIs(name, L"trCtx") || IsItemOnlyAttribute(name)) return S_FALSE;
    return SWindow::ApplyAttribute(name, value, loading);
}

// For a sub-menu the element is not the document's first one, whose attributes are applied first
// so that the sub-menu's own override them. Menus in between are not consulted: a third-level menu
// takes no settings from the second-level one.
BOOL SMenuExRoot::LoadXml(pugi::xml_node element) {
    pugi::xml_node top = element.root().first_child();
    while (top && top.type() != pugi::node_element) top = top.next_sibling();
    if (top && top != element) {
        // A sub-menu takes the whole menu's settings first, then its own.
        for (pugi::xml_attribute attr = top.first_attribute(); attr; attr = attr.next_attribute()) {
            ApplyAttribute(XmlName(attr), XmlValue(attr), TRUE);
        }
    }
    BOOL loaded = SWindow::LoadXml(element);
    // A sub-menu's element is also its opening item's, so the root would otherwise keep that
    // item's caption as its own text.
    text_.SetText(L"");
    return loaded;
}

BOOL SMenuExRoot::CreateChildrenFromXml(pugi::xml_node element) {
    SApplication* app = SApplication::GetSingletonPtr();
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        TStringT<wchar_t> tag = XmlName(node);
        SMenuExItem* item = nullptr;
        if (AttributeNameIs(tag, L"menuItem")) item = NewRef<SMenuExItem>(menu_, ItemSkin());
        else if (AttributeNameIs(tag, L"sep")) item = NewRef<SMenuExSep>(menu_, SepSkin());
        if (!item) continue;
        // Defaults go on before LoadXml so that the element's own attributes win. The item is
        // inserted first too, which gives it the parent that Root() looks for.
        if (app) app->ApplyDefaultAttributes(item);
        InsertChild(item);
        item->LoadXml(node);
    }
    return TRUE;
}

// As wide as the widest child and as tall as all together. Separators report a width of 10000 and
// are kept out by the 2000 limit: items of 120 and 180 with a separator give 180. After the
// margins the maximum is applied and then the minimum, so the minimum wins if they clash.
SIZE SMenuExRoot::MeasureDesiredSize(const RECT* container) {
    int width = 0;
    int height = 0;
    for (SWindow* child = GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        SIZE size = child->MeasureDesiredSize(container);
        if (size.cx < 2000) width = std::max<int>(width, size.cx);
        height += size.cy;
    }
    RECT margin = style_.GetMarginRect();
    width += margin.left + margin.right;
    height += margin.top + margin.bottom;
    if (!maxWidth_.IsWrapContent()) {
        int most = maxWidth_.ToPixels(GetScale());
        if (most > 0 && most < width) width = most;
    }
    width = std::max(width, MinWidth());
    return SIZE{width, height};
}

// With the layout marked dirty, children are stacked in bands across the full client width:
// heights of 26, 5 and 26 start at 0, 26 and 31 from the top.
void SMenuExRoot::ArrangeChildren() {
    if (!(GetAttrBits() & kAttrLayoutDirty)) {
        SWindow::ArrangeChildren();
        return;
    }
    RECT client = GetClientArea();
    int top = client.top;
    for (SWindow* child = GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        SIZE size = child->MeasureDesiredSize(&client);
        RECT band{client.left, top, client.right, top + size.cy};
        child->ApplyLayoutRect(&band);
        top += size.cy;
    }
}

// Rows hold their own background pointer, so renewing the root's skins is not enough; each row
// must be given the new one as well.
void SMenuExRoot::ApplyScale(int scale) {
    SWindow::ApplyScale(scale);
    SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
    for (int i = 0; i < kSkinCount; ++i) {
        skins_[i] = (pools && !skinNames_[i].IsEmpty()) ? pools->GetSkin(skinNames_[i], scale) : nullptr;
    }
    for (SWindow* child = GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        if (child->IsClassName(L"sep")) static_cast<SMenuExItem*>(child)->SetBackgroundSkin(SepSkin());
        else if (child->IsClassName(L"menuItem")) static_cast<SMenuExItem*>(child)->SetBackgroundSkin(ItemSkin());
    }
}

// Steps from the current item, or from an end if there is none, and wraps round. The child count
// bounds the steps, so a menu with nothing selectable gives null, while a sole enabled item finds
// itself again. Separators pass the class test but drop out as disabled.
SMenuExItem* SMenuExRoot::FindNextItem(SMenuExItem* current, BOOL forward, int count) {
    const int children = GetChildCount();
    SWindow* window = current;
    for (int looked = count; looked < children; ++looked) {
        if (window) window = window->GetRelative(forward ? GSW_NEXTSIBLING : GSW_PREVSIBLING);
        if (!window) window = GetRelative(forward ? GSW_FIRSTCHILD : GSW_LASTCHILD);
        if (window && window->IsClassName(L"menuItem") && !window->IsDisabled(TRUE) && window->IsVisible(TRUE)) {
            return static_cast<SMenuExItem*>(window);
        }
    }
    return nullptr;
}

// Items.

SMenuExItem::SMenuExItem(SMenuEx* menu, ISkinObj* background) : menu_(menu) {
    skin_ = background;
    style_.SetTrackMouseEvent(TRUE);
    style_.ApplyAttribute(L"align", L"left", TRUE);
}

SMenuExItem::~SMenuExItem() = default;

BOOL SMenuExItem::IsClassName(const wchar_t* name) const {
    return name && (std::wcscmp(name, L"menuItem") == 0 || SWindow::IsClassName(name));
}

HRESULT SMenuExItem::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"icon")) {
        icon_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"check")) {
        check_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"radio")) {
        radio_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"hotKey")) {
        // Just the first character counts; 0 means no hot key.
        hotKey_ = value.IsEmpty() ? 0 : value[0];
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

// Ordinary controls in the element become windows of this item, while nested items go to a
// sub-menu built from the same element. Separators alone do not make a sub-menu.
BOOL SMenuExItem::CreateChildrenFromXml(pugi::xml_node element) {
    // Nested items and separators make the sub-menu, never windows of this item.
    bool hasSubItems = false;
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || !IsMenuTag(node)) continue;
        SetXmlUserData(node, 1);
        if (AttributeNameIs(XmlName(node), L"menuItem")) hasSubItems = true;
    }
    SWindow::CreateChildrenFromXml(element);
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        // The marks serve only the call above and are lifted before the sub-menu reads the same
        // nodes.
        if (node.type() == pugi::node_element && IsMenuTag(node)) SetXmlUserData(node, 0);
    }
    if (hasSubItems && !subMenu_) {
        // Equality is enough: the level grows by one per nesting and building stops here, so no
        // item gets past it.
        if (MenuLevel() == kDeepestMenuLevel) {
            // The item stays, as a plain one; only what would nest deeper goes.
            LOOM_LOG(kLogWarning, "LOOM::SMenuExItem::CreateChildrenFromXml",
                     "sub-menu of item %d \"%S\" left out: menus nest at most %d levels", GetID(),
                     static_cast<const wchar_t*>(GetWindowText(TRUE)), kDeepestMenuLevel);
            return TRUE;
        }
        subMenu_ = std::make_unique<SMenuEx>(this);
        // This recurses, as nested items build their own sub-menus in turn. On failure the item
        // stays as a plain one.
        if (!subMenu_->LoadMenu(element, menu_ ? menu_->GetOwnerWnd() : nullptr)) {
            LOOM_LOG(kLogError, "LOOM::SMenuExItem::CreateChildrenFromXml", "sub-menu of item %d could not be built",
                     GetID());
            subMenu_.reset();
        }
    }
    return TRUE;
}

// An item of the top menu is at level 1, one in a sub-menu opened from there at level 2.
int SMenuExItem::MenuLevel() const {
    int level = 1;
    for (SMenuEx* menu = menu_; menu && menu->GetParentItem(); menu = menu->GetParentItem()->GetMenu()) ++level;
    return level;
}

SMenuExRoot* SMenuExItem::Root() const {
    SWindow* parent = GetParent();
    return parent && parent->IsClassName(L"menuRoot") ? static_cast<SMenuExRoot*>(parent) : nullptr;
}

// A hidden item takes no room in the column. Content 80 wide with no text offset, a 24 wide bar
// and an 8 wide arrow gives 112. Inside a root the height is the explicit one or the root's item
// height, not that of the content.
SIZE SMenuExItem::MeasureDesiredSize(const RECT* container) {
    if (GetState() & WndState_Invisible) return SIZE{0, 0};
    SIZE size = SWindow::MeasureDesiredSize(container);
    SMenuExRoot* root = Root();
    if (!root) return size;
    if (!layoutParam_->HasExplicitSize(kLayoutHorz)) {
        size.cx += root->TextOffset() + root->IconBarWidth();
        if (subMenu_) size.cx += SkinPartSize(root->ArrowSkin(), SIZE{0, 0}).cx;
    }
    size.cy = layoutParam_->HasExplicitSize(kLayoutVert) ? layoutParam_->GetExplicitSize(kLayoutVert).ToPixels(GetScale())
                                                         : root->ItemHeight();
    return size;
}

// Takes off the same amounts that MeasureDesiredSize adds; change the two together, or captions
// lose room.
RECT SMenuExItem::GetTextArea() const {
    RECT area = GetClientArea();
    if (SMenuExRoot* root = Root()) {
        area.left += root->TextOffset() + root->IconBarWidth();
        if (subMenu_) area.right -= SkinPartSize(root->ArrowSkin(), SIZE{0, 0}).cx;
    }
    return area;
}

BOOL SMenuExItem::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // For both messages wParam carries the render target, not a device context. The base class
    // paints first, so the check mark, icon and arrow lie on top.
    if (message == WM_ERASEBKGND) {
        EraseItem(reinterpret_cast<IRenderTarget*>(wParam));
        result = TRUE;
        return TRUE;
    }
    if (message == WM_PAINT) {
        SWindow::HandleSwndMessage(message, wParam, lParam, result);
        PaintItem(reinterpret_cast<IRenderTarget*>(wParam));
        return TRUE;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

void SMenuExItem::EraseItem(IRenderTarget* target) {
    if (!target || !skin_) return;
    const DWORD state = GetState();
    // Part 0 is normal, 1 highlighted and 2 disabled, with disabled outranking the rest. The check
    // state is the one SMenuEx::Highlight sets, so keyboard selection looks like hover. A skin
    // with too few parts falls back to 0.
    int part = 0;
    if (state & WndState_Disable) part = 2;
    else if (state & (WndState_Check | WndState_PushDown | WndState_Hover)) part = 1;
    if (part >= skin_->GetPartCount()) part = 0;
    RECT client = GetClientArea();
    skin_->DrawPart(target, &client, part);
}

void SMenuExItem::PaintItem(IRenderTarget* target) {
    SMenuExRoot* root = Root();
    if (!target || !root) return;
    RECT client = GetClientArea();
    RECT bar{client.left, client.top, client.left + root->IconBarWidth(), client.bottom};
    ISkinObj* picture = nullptr;
    int part = 0;
    // A check or radio setting takes the bar from the icon. A plain tick uses part 0, a radio item
    // that is on part 1, and one that is off part 2.
    if (check_ || radio_) {
        picture = root->CheckSkin();
        part = radio_ == 0 ? 0 : (check_ ? 1 : 2);
    } else if (icon_ >= 0) {
        picture = root->IconSkin();
        part = icon_;
    }
    if (picture) {
        SIZE size = picture->GetPartSize();
        POINT at = IconOrigin(bar, size, root->IconX(), root->IconY());
        RECT box{at.x, at.y, at.x + size.cx, at.y + size.cy};
        picture->DrawPart(target, &box, part);
    }
    if (subMenu_ && root->ArrowSkin()) {
        SIZE size = root->ArrowSkin()->GetPartSize();
        int top = client.top + (client.bottom - client.top - size.cy) / 2;
        RECT box{client.right - size.cx, top, client.right, top + size.cy};
        root->ArrowSkin()->DrawPart(target, &box, (GetState() & WndState_Hover) ? 1 : 0);
    }
}

// Separators.

SMenuExSep::SMenuExSep(SMenuEx* menu, ISkinObj* background) : SMenuExItem(menu, background) {
    // Disabled from the start, so FindNextItem passes over it.
    SetAttrBit(kAttrOwnDisabled, TRUE);
    state_ |= WndState_Disable;
}

// Answers to menuItem as well, through the base class, so code that tells the two apart must ask
// for sep first, as SMenuExRoot::ApplyScale does.
BOOL SMenuExSep::IsClassName(const wchar_t* name) const {
    return name && (std::wcscmp(name, L"sep") == 0 || SMenuExItem::IsClassName(name));
}

// The 10000 keeps it out of the root's width; ArrangeChildren later gives it the full client
// width. Without an explicit height the skin's is used, at least 1, and with no skin only the
// margins remain.
SIZE SMenuExSep::MeasureDesiredSize(const RECT*) {
    int height = 0;
    if (layoutParam_->HasExplicitSize(kLayoutVert)) {
        height = layoutParam_->GetExplicitSize(kLayoutVert).ToPixels(GetScale());
    } else if (SMenuExRoot* root = Root(); root && root->SepSkin()) {
        height = std::max<int>(1, root->SepSkin()->GetPartSize().cy);
    }
    RECT margin = style_.GetMarginRect();
    return SIZE{10000, height + margin.top + margin.bottom};
}

BOOL SMenuExSep::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_ERASEBKGND) {
        IRenderTarget* target = reinterpret_cast<IRenderTarget*>(wParam);
        if (target && skin_) {
            RECT client = GetClientArea();
            // Part 0 whatever the state: the item's own erase would pick the disabled part.
            skin_->DrawPart(target, &client, 0);
        }
        result = TRUE;
        return TRUE;
    }
    if (message == WM_PAINT) {
        result = 0;
        return TRUE;
    }
    return SMenuExItem::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
