/*
 * Keeps a set of pages behind a strip of tabs and turns XML, clicks and keys into page switches.
 * Pages arrive through InsertItem, from the control's own XML or from text at run time, and pages_
 * holds them in tab order, so one index serves the tab, the page and curSel_. Clicks and keys meet
 * in SetCurSel, which asks listeners first, then swaps the two pages at once or hands them to a
 * slider that runs until FinishSlide. FinishSlide reads curSel_ and pages_, so it has to run
 * before a new selection is stored and before the pages go.
 */
#include "control/STabCtrl.h"

#include <windowsx.h>

#include <cstring>
#include <cwchar>

#include "SApplication.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "SStringConvert.h"
#include "SXml.h"
#include "SplitString.h"
#include "control/ControlValues.h"
#include "control/STabSlider.h"
#include "control/TabEvents.h"

namespace LOOM {

STabCtrl::STabCtrl() {
    SetAttrBit(kAttrFocusable, TRUE);
    // A default that the tabSkin attribute can replace; OnXmlLoaded takes a missing tab size from
    // its picture.
    tabSkin_ = SystemSkin(L"_skin.sys.tab.page");
    // Without an application object there is no interpolator, and the slider then moves in even
    // steps.
    if (SApplication* app = SApplication::GetSingletonPtr()) interpolator_.Attach(app->CreateInterpolatorByTag(L"Linear"));
    eventSet_.RegisterEvent(EventTabSelChanging::EventID, L"on_tab_sel_changing");
    eventSet_.RegisterEvent(EventTabSelChanged::EventID, L"on_tab_sel_changed");
    eventSet_.RegisterEvent(EventTabItemHover::EventID, L"on_tab_item_hover");
    eventSet_.RegisterEvent(EventTabItemLeave::EventID, L"on_tab_item_leave");
}

STabCtrl::~STabCtrl() = default;

BOOL STabCtrl::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"tabctrl") == 0) || SWindow::IsClassName(name);
}

// Tries the control's own names first, then the interpolator, then SWindow, so a name known here
// never reaches the other two. Changes to the look return S_OK on a live control and S_FALSE
// during loading; the selection and animation settings return S_FALSE in both cases.
HRESULT STabCtrl::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    const HRESULT redraw = loading ? S_FALSE : S_OK;
    if (AttributeNameIs(name, L"curSel")) {
        // Stored as read, without a range check; CreateChildrenFromXml replaces a number that
        // matches no page.
        curSel_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"tabSize")) {
        SDynArray<TStringT<wchar_t>> parts;
        // Exactly two parts are needed: "80,24" sets width 80 and height 24, while "80" is refused
        // and leaves both sizes as they were.
        if (SplitStringByChar(value, L',', parts) != 2) return E_INVALIDARG;
        tabWidth_ = ResolveDimensionValue(parts[0]);
        tabHeight_ = ResolveDimensionValue(parts[1]);
        return redraw;
    }
    struct DimensionAttr {
        const wchar_t* name;
        SLayoutSize* member;
    } const dimensions[] = {{L"tabWidth", &tabWidth_}, {L"tabHeight", &tabHeight_}, {L"tabPos", &stripOffset_},
                            {L"tabInterSize", &tabSpacing_}, {L"icon-x", &iconX_}, {L"icon-y", &iconY_},
                            {L"text-x", &textX_}, {L"text-y", &textY_}};
    for (const DimensionAttr& d : dimensions) {
        if (!AttributeNameIs(name, d.name)) continue;
        *d.member = ResolveDimensionValue(value);
        return redraw;
    }
    struct SkinAttr {
        const wchar_t* name;
        ISkinObj** slot;
    } const skins[] = {{L"tabSkin", &tabSkin_}, {L"iconSkin", &iconSkin_}, {L"tabInterSkin", &separatorSkin_},
                       {L"frameSkin", &frameSkin_}};
    for (const SkinAttr& s : skins) {
        if (!AttributeNameIs(name, s.name)) continue;
        ApplySkinAttr(*s.slot, value);
        return redraw;
    }
    if (AttributeNameIs(name, L"tabAlign")) {
        static const wchar_t* const kAligns[] = {L"top", L"left", L"bottom", L"right"};
        // The keyword's position is stored as the strip position, so the order of kAligns has to
        // match the kStrip constants.
        int align = KeywordIndex(value, kAligns);
        if (align < 0) return E_FAIL;
        stripPos_ = align;
        return redraw;
    }
    if (AttributeNameIs(name, L"textDir")) {
        static const wchar_t* const kDirs[] = {L"hori", L"horizontal", L"vert", L"vertical"};
        int dir = KeywordIndex(value, kDirs);
        if (dir < 0) return E_FAIL;
        // Two spellings per direction: positions 0 and 1 give 0 for horizontal, 2 and 3 give 1 for
        // vertical.
        textDir_ = dir / 2;
        return redraw;
    }
    if (AttributeNameIs(name, L"animateSteps")) {
        animateSteps_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"animateType")) {
        animateType_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"interpolator")) {
        SApplication* app = SApplication::GetSingletonPtr();
        IInterpolator* made = app ? app->CreateInterpolatorByTag(value) : nullptr;
        // Checked before Attach, so an unknown name leaves the old interpolator in use.
        if (!made) {
            LOOM_LOG(kLogWarning, "LOOM::STabCtrl::ApplyAttribute", "no interpolator class \"%S\"",
                     static_cast<const wchar_t*>(value));
            return E_FAIL;
        }
        interpolator_.Attach(made);
        return S_FALSE;
    }
    // The interpolator's own settings ("factor" and the like) are written on the tab control.
    if (auto* settings = dynamic_cast<IObject*>(interpolator_.Get())) {
        HRESULT taken = settings->ApplyAttribute(name, value, loading);
        if (SUCCEEDED(taken)) return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

// A tab size still at wrap-content after the base class has finished becomes the size of one part
// of the tab skin; a given size stays. With a 90 by 28 part and tabWidth 120, the tab is 120 wide
// and 28 high.
void STabCtrl::OnXmlLoaded(pugi::xml_node element) {
    SWindow::OnXmlLoaded(element);
    if (!tabSkin_) return;
    SIZE picture = tabSkin_->GetPartSize();
    if (tabWidth_.IsWrapContent()) tabWidth_.Set(static_cast<float>(picture.cx), SLayoutSize::px);
    if (tabHeight_.IsWrapContent()) tabHeight_.Set(static_cast<float>(picture.cy), SLayoutSize::px);
}

void STabCtrl::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    for (ISkinObj* skin : {iconSkin_, tabSkin_, separatorSkin_, frameSkin_}) {
        if (skin) skin->Colorize(colour);
    }
}

void STabCtrl::ApplyScale(int scale) {
    SWindow::ApplyScale(scale);
    RescaleSkin(iconSkin_, scale);
}

int STabCtrl::RetranslateTexts() {
    for (int i = 0; i < GetItemCount(); ++i) pages_[i]->RetranslateTitle();
    SWindow::RetranslateTexts();
    return 1;
}

// Pages go in with loading set, so InsertItem neither moves nor selects them. The selection is
// settled once the count is known: with three pages a curSel of 5 or -1 becomes 0, and with none
// it becomes -1. The selected page is then shown without selection events.
BOOL STabCtrl::CreateChildrenFromXml(pugi::xml_node element) {
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) InsertItem(node, -1, TRUE);
    }
    if (curSel_ < 0 || curSel_ >= GetItemCount()) curSel_ = GetItemCount() > 0 ? 0 : -1;
    if (curSel_ >= 0) pages_[curSel_]->SetVisible(TRUE, FALSE);
    return TRUE;
}

STabPage* STabCtrl::CreatePage(pugi::xml_node element) {
    if (!AttributeNameIs(XmlName(element), L"page")) return nullptr;
    SApplication* app = SApplication::GetSingletonPtr();
    SWindow* window = app ? app->CreateWindowByTag(L"page") : nullptr;
    // The cast below needs a real page, so an object of another class is released here and
    // reported as no page.
    if (window && !window->IsClassName(L"page")) {
        window->Release();
        return nullptr;
    }
    return static_cast<STabPage*>(window);
}

// Returns the position the page got, or -1 if no page could be made. An index below 0 or past the
// end appends: with three pages, both -1 and 7 give 3.
int STabCtrl::InsertItem(pugi::xml_node element, int index, BOOL loading) {
    STabPage* page = CreatePage(element);
    if (!page) return -1;
    InsertChild(page);
    page->LoadXml(element);
    page->GetLayoutParam()->SetMatchParent(kLayoutBoth);
    if (index < 0 || index > GetItemCount()) index = GetItemCount();
    pages_.InsertAt(index, page);
    // During loading CreateChildrenFromXml picks the selection; a page added later has to be
    // placed, hidden and perhaps selected here.
    if (!loading) {
        RECT content = GetContentArea();
        page->Move(&content);
        page->SetVisible(FALSE, FALSE);
        // Keeps the same page selected: with page 1 selected, inserting at 0 or 1 makes it 2, and
        // inserting at 2 leaves it at 1.
        if (curSel_ >= index) ++curSel_;
        RECT strip;
        GetTitleRect(&strip);
        InvalidateArea(&strip);
        if (curSel_ < 0 || curSel_ >= GetItemCount()) {
            // Cleared first, so that SetCurSel sees no old page and cannot take the new index for
            // the current one.
            curSel_ = -1;
            SetCurSel(index);
        }
    }
    OnItemInserted(page);
    return index;
}

int STabCtrl::InsertItemFromText(const wchar_t* xml, int index) {
    if (!xml) return -1;
    TStringT<char> utf8 = ConvertWideToMultiByte(TStringT<wchar_t>(xml), CP_UTF8);
    SXmlDoc doc;
    if (!doc.LoadBuffer(static_cast<const char*>(utf8), std::strlen(utf8))) {
        LOOM_LOG(kLogWarning, "LOOM::STabCtrl::InsertItemFromText", "page XML does not parse");
        return -1;
    }
    // A declaration or comment may stand before the page, so nodes are passed over until the first
    // element.
    pugi::xml_node first = doc.first_child();
    while (first && first.type() != pugi::node_element) first = first.next_sibling();
    return InsertItem(first, index, FALSE);
}

// Callers rely on the null for a bad index: SetCurSel, FinishSlide and QueryTipInfo may pass -1
// when there is no selection or no hit.
STabPage* STabCtrl::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount()) return nullptr;
    return pages_[index];
}

int STabCtrl::IndexOf(const STabPage* page) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (pages_[i] == page) return i;
    }
    return -1;
}

// The comparison is exact, case included, and the first match in tab order wins when titles or
// names repeat.
int STabCtrl::GetPageIndex(const wchar_t* text, BOOL byTitle) const {
    if (!text) return -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        TStringT<wchar_t> key = byTitle ? pages_[i]->GetTitle(FALSE) : TStringT<wchar_t>(pages_[i]->GetName());
        if (std::wcscmp(key, text) == 0) return i;
    }
    return -1;
}

BOOL STabCtrl::SetCurSelByName(const wchar_t* text, BOOL byTitle) {
    int index = GetPageIndex(text, byTitle);
    if (index < 0) {
        LOOM_LOG(kLogWarning, "LOOM::STabCtrl::SetCurSelByName", "no page \"%S\"", text ? text : L"");
        return FALSE;
    }
    return SetCurSel(index);
}

void STabCtrl::InvalidateTab(int index) {
    RECT tab;
    if (GetItemRect(index, &tab)) InvalidateArea(&tab);
}

// Returns FALSE for an index out of range, the index already selected or a switch that a listener
// cancels. The changing event is fired before the selection or the pages are touched; the changed
// event follows once curSel_ is stored, possibly while the slide still runs.
BOOL STabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount() || index == curSel_) return FALSE;
    int old = curSel_;
    EventTabSelChanging changing(this);
    changing.oldSel_ = old;
    changing.newSel_ = index;
    FireEvent(&changing);
    if (changing.cancel_) return FALSE;
    InvalidateTab(old);
    // Must come before curSel_ changes: ending a running slide shows the page of curSel_, still
    // the old one, and the next slide takes its first picture from that visible page.
    FinishSlide();
    STabPage* oldPage = GetItem(old);
    if (animateSteps_ != 0 && IsVisible(TRUE) && oldPage) {
        // The slider inserts itself into this window: the tree takes the creator's reference.
        slider_ = NewRef<STabSlider>(this, old, index, animateSteps_, animateType_, interpolator_);
    }
    // With a slider the pages are left alone here, since its constructor has hidden both and
    // FinishSlide will show the new one.
    if (!slider_) {
        if (oldPage) oldPage->SetVisible(FALSE, TRUE);
        pages_[index]->SetVisible(TRUE, TRUE);
    }
    curSel_ = index;
    InvalidateTab(index);
    EventTabSelChanged changed(this);
    changed.oldSel_ = old;
    changed.newSel_ = index;
    FireEvent(&changed);
    return TRUE;
}

void STabCtrl::FinishSlide() {
    if (!slider_) return;
    STabSlider* slider = slider_;
    // Cleared before the deletion, so that a call back into FinishSlide returns at once instead of
    // deleting the slider twice.
    slider_ = nullptr;
    DeleteChild(slider);
    if (STabPage* page = GetItem(curSel_)) page->SetVisible(TRUE, TRUE);
}

// GetItemRect clips tabs to the strip, so a part that sticks out cannot be hit; -1 means no tab.
int STabCtrl::HitTest(POINT point) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        RECT tab;
        if (GetItemRect(i, &tab) && PtInRect(&tab, point)) return i;
    }
    return -1;
}

void STabCtrl::TrackHover(POINT point) {
    int now = HitTest(point);
    if (now == hover_) return;
    int old = hover_;
    // Stored before the events, so a listener already finds the new state; leave comes before
    // hover.
    hover_ = now;
    if (old >= 0) {
        // The selected tab looks the same with or without the mouse over it, so it needs no
        // repaint.
        if (old != curSel_) InvalidateTab(old);
        EventTabItemLeave leave(this);
        leave.index_ = old;
        FireEvent(&leave);
    }
    if (now >= 0) {
        if (now != curSel_) InvalidateTab(now);
        EventTabItemHover hover(this);
        hover.index_ = now;
        FireEvent(&hover);
    }
}

void STabCtrl::HandleKey(UINT key) {
    int count = GetItemCount();
    if (count == 0) return;
    switch (key) {
    case VK_HOME: SetCurSel(0); break;
    case VK_END: SetCurSel(count - 1); break;
    case VK_LEFT:
    case VK_UP:
        // SetCurSel refuses -1, so stepping back from tab 0 of three goes to tab 2; stepping on
        // from 2 tries 3 and then goes to 0.
        if (!SetCurSel(curSel_ - 1)) SetCurSel(count - 1);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        if (!SetCurSel(curSel_ + 1)) SetCurSel(0);
        break;
    default: break;
    }
}

BOOL STabCtrl::QueryTipInfo(POINT point, WindowTipInfo* info) {
    int index = HitTest(point);
    STabPage* page = GetItem(index);
    if (!page || !info) return FALSE;
    TStringT<wchar_t> tip = page->GetTipText();
    if (tip.IsEmpty()) return FALSE;
    info->swnd = handle_;
    info->cookie = static_cast<DWORD>(index);
    GetItemRect(index, &info->rc);
    info->text = tip;
    return TRUE;
}

// Hidden pages are moved too, so a page already has its place when it is shown.
void STabCtrl::ArrangeChildren() {
    RECT content = GetContentArea();
    for (int i = 0; i < GetItemCount(); ++i) {
        pages_[i]->Move(&content);
        pages_[i]->UpdateLayout();
    }
}

BOOL STabCtrl::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    // Here wParam carries a render target, not a device context.
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_DESTROY:
        // The slide has to end while the pages still exist, because FinishSlide shows one of them.
        FinishSlide();
        for (int i = GetItemCount() - 1; i >= 0; --i) DeleteChild(pages_[i]);
        pages_.RemoveAll();
        break;
    case WM_LBUTTONDOWN: {
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        HandleLButtonDown(static_cast<UINT>(wParam), point);
        int hit = HitTest(point);
        if (hit >= 0 && hit != curSel_) SetCurSel(hit);
        return TRUE;
    }
    case WM_MOUSEMOVE: TrackHover(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return TRUE;
    case WM_MOUSELEAVE:
        // A point meant to miss the tabs, so the hovered one gets its leave event.
        TrackHover(POINT{-1, -1});
        break;
    case WM_KEYDOWN: HandleKey(static_cast<UINT>(wParam)); return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
