/*
 * Keeps a list of text rows with optional icons, draws them itself and lets the user pick one by
 * mouse or arrow keys. Rows have one common height, so row numbers, pixel positions and the scroll
 * origin originY_ convert into each other by plain division and multiplication. User input goes
 * through ChangeSelection, which fires a cancellable event before the change and another after it,
 * while SetCurSel changes the selection silently. With hotTrack_ off a press selects; with it on
 * the row under the mouse is highlighted and the release selects. Whatever alters the rows or
 * their height must call UpdateViewSize or SetViewSize, or the scroll range goes stale.
 */
#include "control/SListBox.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "SNamedValueResolve.h"
#include "SSkinPoolMgr.h"
#include "SXml.h"
#include "control/ControlValues.h"
#include "control/ListBoxEvents.h"

namespace LOOM {

namespace {

// Stands for "no colour set": DrawItem skips a fill or a text colour with this value, so plain
// white cannot be used as a row colour.
constexpr COLORREF kNoColour = 0xFFFFFF;

// Rounds up for a non-negative value and a positive divisor: 50 over 20 gives 69 / 20 = 3.
int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

// The icon and text offsets start out invalid, which tells DrawItem to work out its own from the
// row height.
SListBox::SListBox() : itemHeight_(20.0f, SLayoutSize::dp) {
    SetAttrBit(kAttrFocusable, TRUE);
    iconX_.SetInvalid();
    iconY_.SetInvalid();
    textX_.SetInvalid();
    textY_.SetInvalid();
    eventSet_.RegisterEvent(EventLBSelChanging::EventID, L"on_listbox_sel_changing");
    eventSet_.RegisterEvent(EventLBSelChanged::EventID, L"on_listbox_sel_changed");
    eventSet_.RegisterEvent(EventLBDbClick::EventID, L"on_listbox_item_dbclick");
}

SListBox::~SListBox() = default;

BOOL SListBox::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"listbox") == 0) || SScrollView::IsClassName(name);
}

HRESULT SListBox::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"itemHeight")) {
        itemHeight_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    struct SkinAttr {
        const wchar_t* name;
        SRefPtr<ISkinObj>* slot;
    } const skins[] = {{L"itemSkin", &itemSkin_}, {L"iconSkin", &iconSkin_}};
    // Skins are looked up for the current scale, and ApplyScale fetches them again when it
    // changes.
    for (const SkinAttr& s : skins) {
        if (!AttributeNameIs(name, s.name)) continue;
        SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
        *s.slot = pools ? pools->GetSkin(value, GetScale()) : nullptr;
        return loading ? S_FALSE : S_OK;
    }
    struct ColourAttr {
        const wchar_t* name;
        COLORREF* slot;
    } const colours[] = {{L"colorItemBkgnd", &colorItemBkgnd_},       {L"colorItemBkgnd2", &colorItemBkgnd2_},
                         {L"colorItemSelBkgnd", &colorItemSelBkgnd_}, {L"colorItemHotBkgnd", &colorItemHotBkgnd_},
                         {L"colorText", &colorText_},                 {L"colorSelText", &colorSelText_}};
    for (const ColourAttr& c : colours) {
        if (!AttributeNameIs(name, c.name)) continue;
        if (value.IsEmpty()) return E_FAIL;
        *c.slot = ResolveColorValue(value);
        return S_FALSE;
    }
    struct DimensionAttr {
        const wchar_t* name;
        SLayoutSize* slot;
    } const dimensions[] = {{L"icon-x", &iconX_}, {L"icon-y", &iconY_}, {L"text-x", &textX_}, {L"text-y", &textY_}};
    for (const DimensionAttr& d : dimensions) {
        if (!AttributeNameIs(name, d.name)) continue;
        *d.slot = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"hotTrack")) {
        hotTrack_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"curSel")) {
        // While loading the items do not exist yet: the children's creation applies it.
        if (!loading) SetCurSel(ReadControlInt(value));
        return S_FALSE;
    }
    return SScrollView::ApplyAttribute(name, value, loading);
}

BOOL SListBox::CreateChildrenFromXml(pugi::xml_node element) {
    // A missing element counts as success and leaves the list as it is.
    if (!element) return TRUE;
    for (pugi::xml_node item = XmlChild(XmlChild(element, L"items"), L"item"); item;
         item = XmlNextSibling(item, L"item")) {
        auto record = std::make_unique<ListBoxItem>(this);
        pugi::xml_attribute icon = XmlAttribute(item, L"icon");
        pugi::xml_attribute data = XmlAttribute(item, L"data");
        // An icon of -1 means none, and DrawItem then leaves no room for one.
        record->icon = icon ? std::wcstol(XmlValue(icon), nullptr, 10) : -1;
        record->data = data ? static_cast<UINT>(std::wcstoul(XmlValue(data), nullptr, 10)) : 0;
        record->text.SetText(ResolveStringValue(XmlValue(XmlAttribute(item, L"text"))));
        InsertItemRecord(-1, std::move(record));
    }
    // Read once the rows exist, because SetCurSel refuses an index at or past the row count.
    // Without the attribute nothing is selected.
    pugi::xml_attribute curSel = XmlAttribute(element, L"curSel");
    SetCurSel(curSel ? std::wcstol(XmlValue(curSel), nullptr, 10) : -1);
    return TRUE;
}

int SListBox::RetranslateTexts() {
    SScrollView::RetranslateTexts();
    for (auto& item : items_) item->text.Retranslate();
    InvalidateArea(nullptr);
    return 1;
}

// At least 1, since hit testing, scrolling and painting divide by it.
int SListBox::GetItemHeight() const { return std::max(1, itemHeight_.ToPixels(GetScale())); }

// Items.

int SListBox::AddString(const wchar_t* text, int icon, UINT data) { return InsertItem(-1, text, icon, data); }

int SListBox::InsertItem(int index, const wchar_t* text, int icon, UINT data) {
    auto record = std::make_unique<ListBoxItem>(this);
    record->text.SetText(text ? text : L"");
    record->icon = icon;
    record->data = data;
    return InsertItemRecord(index, std::move(record));
}

// Takes ownership of the record and returns the row it landed in; an index outside the list
// appends. Selected and hot rows at or below the new one move down with their items: with row 2
// selected, an insert at 1 makes it row 3. An index of -1 stays, as the insert position is not
// negative. The raised edition number tells ReleaseChoice that rows have moved since a press.
int SListBox::InsertItemRecord(int index, std::unique_ptr<ListBoxItem> item) {
    if (!item) return -1;
    const int count = GetCount();
    if (index < 0 || index > count) index = count;
    items_.insert(items_.begin() + index, std::move(item));
    if (curSel_ >= index) ++curSel_;
    if (hotIndex_ >= index) ++hotIndex_;
    ++itemsEdition_;
    UpdateViewSize();
    return index;
}

void SListBox::DeleteAll() {
    // Fires no selection event: the selection is simply dropped along with the rows.
    items_.clear();
    ++itemsEdition_;
    curSel_ = -1;
    hotIndex_ = -1;
    SetViewSize(0, 0);
    InvalidateArea(nullptr);
}

void SListBox::UpdateViewSize() {
    RECT client;
    // Measured with the base class's client area, and the bar's width is taken off by hand when
    // the rows are too tall. Ten rows of 20 in a height of 150 need 200, so the view gets narrower
    // by the bar.
    SWindow::GetClientArea(&client);
    const int height = GetCount() * GetItemHeight();
    int width = client.right - client.left;
    if (height > client.bottom - client.top) width -= GetScrollBarWidth();
    SetViewSize(std::max(0, width), height);
}

TStringT<wchar_t> SListBox::GetItemText(int index, bool raw) const {
    if (index < 0 || index >= GetCount()) return TStringT<wchar_t>();
    return items_[index]->text.GetText(raw ? TRUE : FALSE);
}

int SListBox::GetItemIcon(int index) const { return index >= 0 && index < GetCount() ? items_[index]->icon : -1; }

UINT SListBox::GetItemData(int index) const { return index >= 0 && index < GetCount() ? items_[index]->data : 0; }

// Selection.

BOOL SListBox::SetCurSel(int index) {
    // Returns TRUE if the selection really changed: an index past the end and the row already
    // selected both give FALSE. Any negative index clears the selection.
    if (index >= GetCount()) return FALSE;
    if (index < 0) index = -1;
    if (index == curSel_) return FALSE;
    const int previous = curSel_;
    // Set before the repaints, because DrawItem reads curSel_ to decide how each row looks.
    curSel_ = index;
    if (IsVisible(TRUE)) {
        if (previous != -1) RepaintItem(previous);
        if (curSel_ != -1) RepaintItem(curSel_);
    }
    return TRUE;
}

void SListBox::ChangeSelection(int previous, int next) {
    // Subscribers run inside this method and may let go of the control, so a reference is held
    // until the last event is done.
    SRefPtr<SWindow> hold(this);
    EventLBSelChanging changing(this);
    changing.newSel_ = next;
    changing.oldSel_ = previous;
    FireEvent(&changing);
    // A cancelled change leaves the old selection and sends no second event.
    if (changing.cancel_) return;
    // A subscriber may have emptied the list meanwhile.
    if (next >= GetCount()) next = -1;
    curSel_ = next;
    if (previous != -1) RepaintItem(previous);
    if (curSel_ != -1) RepaintItem(curSel_);
    EventLBSelChanged changed(this);
    changed.newSel_ = next;
    changed.oldSel_ = previous;
    FireEvent(&changed);
}

int SListBox::GetTopIndex() const { return originY_ / GetItemHeight(); }

// On a hit the point is rewritten to be relative to the row; on a miss it is left alone and -1
// comes back. With rows of 20, an origin of 40 and a point 15 below the client's top, y is 55, so
// the row is 2 and point.y becomes 15.
int SListBox::HitTest(POINT& point) const {
    RECT client = GetClientArea();
    if (!PtInRect(&client, point)) return -1;
    const int h = GetItemHeight();
    const int y = point.y - client.top + originY_;
    if (y / h >= GetCount()) return -1;
    point.x -= client.left;
    point.y = y % h;
    return y / h;
}

void SListBox::EnsureVisible(int index) {
    if (index < 0 || index >= GetCount()) return;
    const int h = GetItemHeight();
    RECT client = GetClientArea();
    // Works in whole rows. With rows of 20, a client height of 100 and an origin of 40, first is 2
    // and page is 5, so rows 2 to 6 need no scrolling. Row 8 gives a delta of 8 + 1 - 5 - 2 = 2,
    // which scrolls down by 40.
    const int first = CeilDiv(originY_, h);
    const int page = (client.bottom - client.top) / h;
    if (index >= first && index <= first + page - 1) return;
    const int delta = index < first ? index - first : index + 1 - page - first;
    OnScroll(TRUE, SB_THUMBPOSITION, GetScrollPos(TRUE) + delta * h);
}

// Painting.

RECT SListBox::ItemRect(int index) const {
    // The result is not clipped, so a row scrolled partly out starts above the client area.
    RECT client = GetClientArea();
    const int h = GetItemHeight();
    const int top = client.top + index * h - originY_;
    return RECT{client.left, top, client.right, top + h};
}

// Draws one row at once instead of waiting for WM_PAINT. Rows out of view are skipped, with one
// row to spare: a height of 50 holds 3 rows of 20 rounded up, but a fourth shows when the top one
// is partly scrolled away.
void SListBox::RepaintItem(int index) {
    if (!IsVisible(TRUE)) return;
    const int top = GetTopIndex();
    RECT client = GetClientArea();
    const int shown = CeilDiv(client.bottom - client.top, GetItemHeight());
    if (index < top || index >= GetCount() || index >= top + shown + 1) return;
    RECT rect = ItemRect(index);
    IRenderTarget* target = AcquireRenderTarget(&rect, OLEDC_PAINTBKGND);
    if (!target) return;
    // The background is erased first, since a row without a skin or fill colour would be drawn
    // over its old text.
    SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target));
    DrawItem(target, rect, index);
    ReturnRenderTarget(target);
}

void SListBox::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    RECT client = GetClientArea();
    // The first and last rows may stick out of the client area, so they are clipped. The clip and
    // the paint state are undone in reverse order.
    target->PushClipRect(&client, RGN_AND);
    const int h = GetItemHeight();
    int i = GetTopIndex();
    if (i < GetCount()) {
        const int last = i + CeilDiv(client.bottom - client.top, h);
        for (; i <= last && i < GetCount(); ++i) DrawItem(target, ItemRect(i), i);
    }
    target->PopClip();
    FinishPaint(target, state);
}

void SListBox::DrawItem(IRenderTarget* target, const RECT& rect, int index) {
    if (!target || index < 0 || index >= GetCount()) return;
    const ListBoxItem* item = items_[index].get();
    const int h = GetItemHeight();
    const int scale = GetScale();
    COLORREF background = colorItemBkgnd_;
    // Odd rows take the second colour, if one is set, which gives stripes.
    if ((index & 1) && colorItemBkgnd2_ != kNoColour) background = colorItemBkgnd2_;
    COLORREF text = colorText_;
    int part = 0;
    const bool hot = index == hotIndex_ && hotTrack_;
    if (index == curSel_ || hot) {
        // An item skin shows the state by its part, 0 for normal, 1 for hot and 2 for selected,
        // and then the marking colours are not used. Selected wins over hot.
        if (itemSkin_) part = index == curSel_ ? 2 : 1;
        else if (COLORREF marked = index == curSel_ ? colorItemSelBkgnd_ : colorItemHotBkgnd_; marked != kNoColour) background = marked;
        if (colorSelText_ != kNoColour) text = colorSelText_;
    }
    if (background != kNoColour) target->FillSolidRect(&rect, background);
    if (itemSkin_) itemSkin_->DrawPart(target, &rect, part);
    COLORREF oldText = kNoColour;
    if (text != kNoColour) oldText = target->SetTextColor(text);

    // Starts empty, so the text knows below whether an icon took up room.
    RECT icon{rect.left, rect.top, rect.left, rect.top};
    if (item->icon != -1 && iconSkin_) {
        const SIZE size = iconSkin_->GetPartSize();
        // Without set offsets the icon sits a sixth of the row height from the left and is centred
        // vertically: in a row of 36, a 16-pixel icon gets x = 6 and y = 10.
        const int x = iconX_.IsValid() ? iconX_.ToPixels(scale) : h / 6;
        const int y = iconY_.IsValid() ? iconY_.ToPixels(scale) : (h - size.cy) / 2;
        icon = RECT{rect.left + x, rect.top + y, rect.left + x + size.cx, rect.top + y + size.cy};
        iconSkin_->DrawPart(target, &icon, item->icon);
    }
    RECT textRect = rect;
    if (textX_.IsValid()) textRect.left = rect.left + textX_.ToPixels(scale);
    else if (icon.right > icon.left) textRect.left = icon.right + h / 6;
    UINT format = DT_SINGLELINE | DT_VCENTER;
    // A set text-y fixes the text's top, so vertical centring has to be switched off.
    if (textY_.IsValid()) {
        textRect.top = rect.top + textY_.ToPixels(scale);
        format = DT_SINGLELINE;
    }
    TStringT<wchar_t> caption = item->text.GetText(FALSE);
    target->DrawText(caption, -1, &textRect, format);
    if (oldText != kNoColour) target->SetTextColor(oldText);
}

// Mouse and keyboard.

int SListBox::HitIndex(LPARAM lParam) const {
    // HitTest changes the point it is given, so it works on this local copy.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return HitTest(point);
}

// Finds the row a press was meant for when rows were added or removed before the release.
// Unchanged rows take the hit as it is; otherwise the raw text kept from the press decides, first
// at the hit and then from the top. If "B" was pressed in row 1 and a row was inserted above it,
// the result is 2. If the text is gone, curSel_ comes back and the caller changes nothing.
int SListBox::ReleaseChoice(int hit) const {
    if (pressedIndex_ < 0 || pressedEdition_ == itemsEdition_) return hit;
    if (hit >= 0 && GetItemText(hit, true) == pressedText_) return hit;
    for (int i = 0; i < GetCount(); ++i) {
        if (GetItemText(i, true) == pressedText_) return i;
    }
    return curSel_;
}

void SListBox::HandleMouseMove(POINT point) {
    const int old = hotIndex_;
    // Kept up to date without hot tracking too, though nothing is repainted then.
    hotIndex_ = HitTest(point);
    if (!hotTrack_ || old == hotIndex_) return;
    if (old != -1) RepaintItem(old);
    if (hotIndex_ != -1) RepaintItem(hotIndex_);
    if (curSel_ != -1) RepaintItem(curSel_);
}

void SListBox::HandleKeyDown(UINT key) {
    // With hot tracking the keys move on from the row under the mouse. With nothing selected, Down
    // picks row 0 and Up does nothing.
    const int base = hotTrack_ && hotIndex_ != -1 ? hotIndex_ : curSel_;
    int next;
    if (key == VK_DOWN) next = base + 1;
    else if (key == VK_UP) next = base - 1;
    else return;
    if (next < 0 || next >= GetCount()) return;
    // The hot mark is dropped so that it does not compete with the key's choice. ChangeSelection
    // repaints just the old and new selection, so the row that was hot gets its own repaint at the
    // end.
    const int remembered = hotIndex_;
    if (hotTrack_) hotIndex_ = -1;
    EnsureVisible(next);
    ChangeSelection(curSel_, next);
    if (remembered != -1 && remembered != curSel_ && remembered != next) RepaintItem(remembered);
}

void SListBox::ApplyScale(int scale) {
    SScrollView::ApplyScale(scale);
    // The skins' pictures follow the new scale.
    SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
    for (SRefPtr<ISkinObj>* slot : {&itemSkin_, &iconSkin_}) {
        // Skins without a name cannot be looked up again and stay as they are, as does one the
        // pool has no match for.
        if (!*slot || !pools || !(*slot)->GetName() || !*(*slot)->GetName()) continue;
        if (ISkinObj* scaled = pools->GetSkin((*slot)->GetName(), scale)) *slot = scaled;
    }
    UpdateViewSize();
}

BOOL SListBox::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    // Handlers below fire events, and a subscriber may release the control while its message is
    // still being handled.
    SRefPtr<SWindow> hold(this);
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
        case WM_MOUSEMOVE: HandleMouseMove(point); return TRUE;
        case WM_MOUSELEAVE:
            HandleMouseLeave();
            if (hotIndex_ != -1) {
                const int old = hotIndex_;
                hotIndex_ = -1;
                RepaintItem(old);
            }
            return TRUE;
        case WM_LBUTTONDOWN:
            HandleLButtonDown(static_cast<UINT>(wParam), point);
            // A press outside the rows gives -1, which clears the selection.
            if (!hotTrack_) {
                hotIndex_ = HitIndex(lParam);
                if (hotIndex_ != curSel_) ChangeSelection(curSel_, hotIndex_);
            } else {
                // The press is only recorded here: the index, the edition and the text let
                // ReleaseChoice recognise the row at the release.
                pressedIndex_ = HitIndex(lParam);
                pressedEdition_ = itemsEdition_;
                pressedText_ = GetItemText(pressedIndex_, true);
            }
            return TRUE;
        case WM_LBUTTONUP:
            if (hotTrack_) {
                hotIndex_ = HitIndex(lParam);
                const int chosen = ReleaseChoice(hotIndex_);
                // Forgotten before the events fire, so the next release does not reuse this press.
                pressedIndex_ = -1;
                if (chosen != curSel_) ChangeSelection(curSel_, chosen);
            }
            HandleLButtonUp(static_cast<UINT>(wParam), point);
            return TRUE;
        case WM_LBUTTONDBLCLK: {
            hotIndex_ = HitIndex(lParam);
            // Selects the row first if need be, so the selection events come before the
            // double-click event.
            if (hotIndex_ != curSel_) ChangeSelection(curSel_, hotIndex_);
            EventLBDbClick args(this);
            args.index_ = hotIndex_;
            FireEvent(&args);
            return TRUE;
        }
        case WM_KEYDOWN: HandleKeyDown(static_cast<UINT>(wParam)); return TRUE;
        case WM_CHAR:
            // Typed characters go to the owner, if there is one; the list itself makes no use of
            // them.
            if (SWindow* owner = GetOwner()) owner->SendSwndMessage(WM_CHAR, wParam, lParam);
            return TRUE;
        case WM_SIZE:
            // The base handles the new size first, because UpdateViewSize measures the client
            // area.
            SScrollView::HandleSwndMessage(message, wParam, lParam, result);
            UpdateViewSize();
            return TRUE;
        case WM_SHOWWINDOW:
            // A hidden list gets no further mouse moves, so a row left hot would still look hot
            // when it is shown again.
            if (!wParam) hotIndex_ = -1;
            break;
        case WM_DESTROY:
            DeleteAll();
            break;
        default: break;
    }
    return SScrollView::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
