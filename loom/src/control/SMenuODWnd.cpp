/*
 * Measures and draws the items of an owner-drawn popup menu for the window the menu is tracked
 * with. Messages enter at ProcessWindowMessage: menu notifications go on to the owner window,
 * typed characters are matched against access keys, and owner-draw messages pass through
 * ProcessOwnerDraw to MeasureItem and DrawItem. Those two read the same SMenuAttr for margins,
 * font and skins, so their layout sums have to agree. An item's data pointer leads to its
 * SNativeMenuItemData, and a null pointer marks a separator.
 */
#include "control/SMenuODWnd.h"

#include <algorithm>
#include <cwctype>

#include "SApplication.h"
#include "ScreenBound.h"
#include "control/SNativeMenu.h"

namespace LOOM {

namespace {

// Reflected owner-draw messages arrive as message + 0x2000.
constexpr UINT kReflectBase = 0x2000;

// Gives null when there is no application, no render factory or no target, so callers must test
// the result. Sizes below 1 are raised to 1. A returned target is the caller's to Release.
IRenderTarget* NewTarget(int width, int height) {
    SApplication* app = SApplication::GetSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    IRenderTarget* target = nullptr;
    if (!factory || !factory->CreateRenderTarget(&target, std::max(width, 1), std::max(height, 1))) return nullptr;
    return target;
}

// A failed lookup gives 0, which has no type bits set, so DrawItem then shows a plain check mark.
UINT ItemType(HMENU menu, UINT id) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    return ::GetMenuItemInfoW(menu, id, FALSE, &info) ? info.fType : 0;
}

}  // namespace

BOOL SOwnerDraw::ProcessOwnerDraw(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message >= kReflectBase) message -= kReflectBase;
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return TRUE;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        result = TRUE;
        return TRUE;
    case WM_COMPAREITEM:
        result = CompareItem(reinterpret_cast<COMPAREITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DELETEITEM:
        result = DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

SMenuODWnd::SMenuODWnd(HWND owner, SMenuAttr* attr) : owner_(owner), attr_(attr) {}

BOOL SMenuODWnd::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD) {
    switch (uMsg) {
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
        // SendMessageW waits for the owner, so the owner can still change items before the popup
        // appears.
        if (owner_ && ::IsWindow(owner_)) ::SendMessageW(owner_, uMsg, wParam, lParam);
        lResult = 0;
        return TRUE;
    case WM_MENUCHAR:
        // Owner-drawn items give the system no string to search for a mnemonic, so the match is
        // made here.
        lResult = OnMenuChar(static_cast<WCHAR>(LOWORD(wParam)), reinterpret_cast<HMENU>(lParam));
        return TRUE;
    default:
        break;
    }
    // MeasureItem and DrawItem use attr_ unchecked; this test keeps them from running without it.
    if (attr_ && ProcessOwnerDraw(uMsg, wParam, lParam, lResult)) return TRUE;
    BOOL handled = FALSE;
    lResult = ReflectChildNotify(uMsg, wParam, lParam, handled);
    return handled;
}

void SMenuODWnd::MeasureItem(MEASUREITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU) return;
    const auto* data = reinterpret_cast<const SNativeMenuItemData*>(item->itemData);
    if (!data) {
        // Zero width leaves the menu's width to its other items.
        item->itemWidth = 0;
        item->itemHeight = attr_->sepSkin_ ? static_cast<UINT>(attr_->sepSkin_->GetPartSize().cy) : 3;
        return;
    }
    SIZE text{0, 0};
    if (IRenderTarget* target = NewTarget(1, 1)) {
        if (attr_->font_) target->SelectObject(attr_->font_);
        target->MeasureText(data->text, data->text.GetLength(), &text);
        target->Release();
    }
    // With icon margin 4, icon width 16, text 50 and text margin 6 this gives 8 + 16 + 50 + 12 =
    // 86. DrawItem then places the text from 30 to 80, exactly the 50 measured, so the two sums
    // must change together.
    int width = 2 * attr_->iconMargin_ + attr_->iconSize_.cx + text.cx + 2 * attr_->textMargin_;
    // A maxWidth_ of -1 means no limit.
    if (attr_->maxWidth_ != -1) width = std::min(width, attr_->maxWidth_);
    // Margins, icon and text add up: the item as a whole stays within the screen too.
    item->itemWidth = static_cast<UINT>(std::max(BoundToScreen(width, ScreenAxis::kWidth, "a menu item's width"), 0));
    // The field is unsigned, so a negative height would turn into a huge one.
    item->itemHeight = static_cast<UINT>(std::max(attr_->itemHeight_, 0));
}

void SMenuODWnd::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU) return;
    const int width = item->rcItem.right - item->rcItem.left;
    const int height = item->rcItem.bottom - item->rcItem.top;
    if (width <= 0 || height <= 0) return;
    IRenderTarget* target = NewTarget(width, height);
    if (!target) return;
    RECT whole{0, 0, width, height};
    // The item stands on the menu's own colour: what a skin leaves transparent shows that
    // colour rather than the empty target's black, which hid the default black text.
    target->ClearRect(&whole, ::GetSysColor(COLOR_MENU) | 0xFF000000u);
    const auto* data = reinterpret_cast<const SNativeMenuItemData*>(item->itemData);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    if (!data) {
        if (attr_->sepSkin_) attr_->sepSkin_->DrawPart(target, &whole, 0);
    } else {
        if (attr_->itemSkin_) attr_->itemSkin_->DrawPart(target, &whole, selected ? 1 : 0);
        const SIZE icon = attr_->iconSize_;
        const int iconTop = (height - icon.cy) / 2;
        RECT cell{attr_->iconMargin_, iconTop, attr_->iconMargin_ + icon.cx, iconTop + icon.cy};
        // The mark takes the icon's cell, so a checked item does not show its icon.
        if (item->itemState & ODS_CHECKED) {
            const bool radio = (ItemType(reinterpret_cast<HMENU>(item->hwndItem), item->itemID) & MFT_RADIOCHECK) != 0;
            if (attr_->checkSkin_) attr_->checkSkin_->DrawPart(target, &cell, radio ? 1 : 0);
        } else if (data->icon != -1 && attr_->iconSkin_) {
            attr_->iconSkin_->DrawPart(target, &cell, data->icon);
        }
        RECT text{2 * attr_->iconMargin_ + icon.cx + attr_->textMargin_, 0, width - attr_->textMargin_, height};
        if (attr_->font_) target->SelectObject(attr_->font_);
        COLORREF colour = attr_->colorText_;
        if (item->itemState & ODS_GRAYED) colour = attr_->colorTextGray_;
        else if (selected) colour = attr_->colorTextSel_;
        target->SetTextColor(colour);
        target->DrawText(data->text, data->text.GetLength(), &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        // Part 2 is an overlay on top of icon and text, while parts 0 and 1 lie beneath them.
        // Skins with fewer than three parts go without it.
        if (selected && attr_->itemSkin_ && attr_->itemSkin_->GetPartCount() > 2) {
            attr_->itemSkin_->DrawPart(target, &whole, 2);
        }
    }
    // The copy has to come before ReleaseDC and Release, because the target owns the pixels being
    // read.
    HDC source = target->GetDC(0);
    ::BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, width, height, source, 0, 0, SRCCOPY);
    target->ReleaseDC(source);
    target->Release();
}

// Picks the first owner-drawn item whose access key matches. The stored key was lowered when the
// menu was built, so lowering the typed one makes the match ignore case. The low word of the
// answer is the item's position, not its id, and 0 tells the system that nothing matched.
LRESULT SMenuODWnd::OnMenuChar(WCHAR ch, HMENU menu) {
    const wint_t key = std::towlower(ch);
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_DATA | MIIM_FTYPE;
        if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) || !(info.fType & MFT_OWNERDRAW)) continue;
        const auto* data = reinterpret_cast<const SNativeMenuItemData*>(info.dwItemData);
        if (data && data->accessKey && static_cast<wint_t>(data->accessKey) == key) return MAKELRESULT(i, MNC_EXECUTE);
    }
    return 0;
}

}  // namespace LOOM
