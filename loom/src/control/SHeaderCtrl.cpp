/*
 * Keeps a row of column headings that can be clicked, resized at their dividers and dragged to a
 * new place. A mouse press stores a hit code in hit_, and the moves and the release that follow
 * act on that code; without a press, hit_ holds what the mouse is over. Hit codes contain item
 * indexes, so inserting or deleting items resets them and ends a running drag. While a heading is
 * dragged, drop_ names its landing place, which painting previews and the release carries out.
 * Owners learn of clicks, width changes and swaps through events.
 */
#include "control/SHeaderCtrl.h"

#include <cwchar>

#include "CDragWnd.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "SXml.h"
#include "control/ControlValues.h"
#include "control/HeaderEvents.h"

namespace LOOM {

SHeaderCtrl::SHeaderCtrl() {
    itemSkin_ = SystemSkin(L"_skin.sys.header");
    SetAttrBit(kAttrClipClient, TRUE);
    eventSet_.RegisterEvent(EventHeaderClick::EventID, L"on_header_click");
    eventSet_.RegisterEvent(EventHeaderItemChanging::EventID, L"on_header_item_changing");
    eventSet_.RegisterEvent(EventHeaderItemChanged::EventID, L"on_header_item_changed");
    eventSet_.RegisterEvent(EventHeaderItemSwap::EventID, L"on_header_item_swap");
}

// Frees a drag bitmap that is still held if the control goes away in the middle of a drag.
SHeaderCtrl::~SHeaderCtrl() { EndDragImage(); }

BOOL SHeaderCtrl::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"header") == 0) || SWindow::IsClassName(name);
}

HRESULT SHeaderCtrl::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"itemSkin")) {
        ApplySkinAttr(itemSkin_, value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"sortSkin")) {
        ApplySkinAttr(sortSkin_, value);
        return S_FALSE;
    }
    // Pairs attribute names with int fields, so another attribute of this kind needs just a row
    // here.
    struct IntAttr {
        const wchar_t* name;
        int* member;
    } const ints[] = {{L"fixWidth", &fixedWidth_}, {L"itemSwapEnable", &itemSwap_}, {L"sortHeader", &sortHeader_}};
    for (const IntAttr& a : ints) {
        if (!AttributeNameIs(name, a.name)) continue;
        *a.member = ReadControlInt(value);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SHeaderCtrl::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    if (itemSkin_) itemSkin_->Colorize(colour);
    if (sortSkin_) sortSkin_->Colorize(colour);
}

int SHeaderCtrl::RetranslateTexts() {
    for (int i = 0; i < GetItemCount(); ++i) items_[i].text.Retranslate();
    return SWindow::RetranslateTexts();
}

// Expects an items element with item children and fails without it. A missing width becomes 50,
// and an item is visible unless its attribute says otherwise. Items added before a failure stay in
// the list.
BOOL SHeaderCtrl::CreateChildrenFromXml(pugi::xml_node element) {
    pugi::xml_node list = XmlChild(element, L"items");
    if (!list) {
        LOOM_LOG(kLogWarning, "LOOM::SHeaderCtrl::CreateChildrenFromXml", "header \"%S\" has no items element",
                 static_cast<const wchar_t*>(name_));
        return FALSE;
    }
    for (pugi::xml_node node = XmlChild(list, L"item"); node; node = XmlNextSibling(node, L"item")) {
        TStringT<wchar_t> text = XmlText(node);
        text.TrimBlank();
        TStringT<wchar_t> width = XmlValue(XmlAttribute(node, L"width"));
        int index = AppendItem(ResolveStringValue(text), ResolveDimensionValue(width.IsEmpty() ? L"50" : width));
        if (index < 0) return FALSE;
        HeaderItem& item = items_[index];
        item.userData = static_cast<LPARAM>(std::wcstoul(XmlValue(XmlAttribute(node, L"userData")), nullptr, 10));
        item.sortFlag = static_cast<int>(std::wcstoul(XmlValue(XmlAttribute(node, L"sortFlag")), nullptr, 10));
        item.visible = XmlAttribute(node, L"visible").as_bool(true);
    }
    return TRUE;
}

int SHeaderCtrl::InsertItem(int index, const wchar_t* text, const SLayoutSize& width, LPARAM userData) {
    if (dragging_) CancelDrag();  // the pressed and drop codes name indexes that would move
    HeaderItem item;
    item.mask = SHDI_ALL;
    item.width = width;
    item.text.SetProvider(this);
    item.text.SetText(text ? text : L"");
    item.userData = userData;
    // The order is the rank by insertion, not the place on screen: an item put at index 0 before
    // three others gets order 3. The place on screen follows from the array index.
    item.order = GetItemCount();
    // An index out of range, such as -1, means append.
    if (index < 0 || index > GetItemCount()) index = GetItemCount();
    if (!items_.InsertAt(index, item)) return -1;
    hit_ = drop_ = kNoHit;
    Invalidate();
    return index;
}

BOOL SHeaderCtrl::DeleteItem(int index) {
    if (index < 0 || index >= GetItemCount()) return FALSE;
    // Done while the array is still whole, because cancelling resets the state of the item that
    // hit_ names.
    if (dragging_) CancelDrag();
    int order = items_[index].order;
    items_.RemoveAt(index);
    for (int i = 0; i < GetItemCount(); ++i) {
        // Closes the hole in the ranks: removing rank 1 from 0, 1, 2, 3 leaves 0, 1, 2.
        if (items_[i].order > order) --items_[i].order;
    }
    hit_ = drop_ = kNoHit;
    Invalidate();
    return TRUE;
}

BOOL SHeaderCtrl::GetItem(int index, HeaderItem* item) const {
    if (index < 0 || index >= GetItemCount() || !item) return FALSE;
    const HeaderItem& from = items_[index];
    // The mask is set by the caller and picks the fields to copy; the others in the caller's item
    // are left alone.
    if (item->mask & SHDI_WIDTH) item->width = from.width;
    if (item->mask & SHDI_TEXT) item->text = from.text;
    if (item->mask & SHDI_SORTFLAG) item->sortFlag = from.sortFlag;
    if (item->mask & SHDI_LPARAM) item->userData = from.userData;
    if (item->mask & SHDI_ORDER) item->order = from.order;
    return TRUE;
}

// Returns -1 for a bad index but 0 for a hidden item, so sums and positions can take in hidden
// items without a special case.
int SHeaderCtrl::GetItemWidth(int index) const {
    if (index < 0 || index >= GetItemCount()) return -1;
    const HeaderItem& item = items_[index];
    if (!item.visible) return 0;
    int pixels = item.width.ToPixels(GetScale());
    return pixels < 0 ? 0 : pixels;  // a size that follows content or parent means nothing here
}

int SHeaderCtrl::GetTotalWidth() const {
    int total = 0;
    for (int i = 0; i < GetItemCount(); ++i) total += GetItemWidth(i);
    return total;
}

bool SHeaderCtrl::IsItemVisible(int index) const {
    return index >= 0 && index < GetItemCount() && items_[index].visible;
}

// Adds up the widths before the item. With widths 50, hidden and 30, index 2 spans 50 to 80 and
// index 1 is an empty rectangle at 50. An index out of range gives an empty rectangle after the
// last heading.
RECT SHeaderCtrl::GetItemRect(int index) const {
    RECT client = GetClientArea();
    RECT rect{client.left, client.top, client.left, client.bottom};
    for (int i = 0; i < GetItemCount(); ++i) {
        rect.right = rect.left + GetItemWidth(i);
        if (i == index) return rect;
        rect.left = rect.right;
    }
    return rect;
}

void SHeaderCtrl::SetItemSort(int index, int flag) {
    if (index < 0 || index >= GetItemCount() || items_[index].sortFlag == flag) return;
    items_[index].sortFlag = flag;
    RECT rect = GetItemRect(index);
    InvalidateArea(&rect);
}

void SHeaderCtrl::SetItemVisible(int index, bool visible) {
    if (index < 0 || index >= GetItemCount()) return;
    items_[index].visible = visible;
    Invalidate();
    // Listeners get the width now in force, which is 0 for a heading just hidden.
    FireChanged(index);
}

void SHeaderCtrl::DeleteAllItems() {
    items_.RemoveAll();
    hit_ = drop_ = kNoHit;
    Invalidate();
}

void SHeaderCtrl::FireChanged(int index) {
    EventHeaderItemChanged changed(this);
    changed.item_ = index;
    changed.width_ = GetItemWidth(index);
    FireEvent(&changed);
}

// Gives a pair of indexes: the same one twice for a heading, two neighbours for the divider
// between them. With widths 100 and 80 from x = 0 and a margin of 4, x = 50 gives (0, 0), x = 98
// and x = 102 both give (0, 1), and x = 178 gives (1, kPastLast). At x = 2 there is no heading to
// the left, so the result is (0, 0).
DWORD SHeaderCtrl::HitTest(POINT point) const {
    RECT client = GetClientArea();
    if (!PtInRect(&client, point)) return kNoHit;
    const int margin = sortHeader_ ? 4 : 2;
    int left = client.left;
    int previous = -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        int width = GetItemWidth(i);
        // Headings without width are skipped, so a divider pairs the two visible headings on
        // either side of them.
        if (width <= 0) continue;
        if (point.x < left + margin) return previous < 0 ? MakeHitCode(i, i) : MakeHitCode(previous, i);
        if (point.x < left + width - margin) return MakeHitCode(i, i);
        if (point.x < left + width) {
            int next = i + 1;
            while (next < GetItemCount() && GetItemWidth(next) <= 0) ++next;
            return MakeHitCode(i, next < GetItemCount() ? next : kPastLast);
        }
        left += width;
        previous = i;
    }
    return kNoHit;
}

BOOL SHeaderCtrl::UpdateCursor(POINT point) {
    // FALSE leaves the cursor alone, as with fixed widths, where dividers cannot be dragged.
    if (fixedWidth_) return FALSE;
    if (!IsDividerHit(HitTest(point))) return FALSE;
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
    return TRUE;
}

void SHeaderCtrl::SetItemState(int index, int state) {
    // An unchanged state returns early, which spares a repaint. The mouse handlers use 0 for rest,
    // 1 for hover and 2 for pressed.
    if (index < 0 || index >= GetItemCount() || items_[index].state == state) return;
    items_[index].state = state;
    RepaintItem(index);
}

BOOL SHeaderCtrl::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    // The casts keep the sign: under capture the mouse can be left of the window, and 0xFFFB must
    // read as -5, not 65531.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_DESTROY:
        // The drag ends before the items go, since cancelling still looks at them.
        CancelDrag();
        DeleteAllItems();
        break;
    case WM_LBUTTONDOWN: OnLButtonDown(point); return TRUE;
    case WM_MOUSEMOVE:
        // A drag needs the button down, a press that hit something and the capture held here. A
        // button pressed elsewhere and moved over the header counts as hovering.
        if ((wParam & MK_LBUTTON) && hit_ != kNoHit && GetCaptureHandle() == handle_) OnDragMove(point);
        else OnHover(point);
        return TRUE;
    case WM_LBUTTONUP: OnLButtonUp(point); return TRUE;
    case WM_MOUSELEAVE:
        // During a drag hit_ must go on naming what was pressed, so leaving the control does not
        // clear it.
        if (!dragging_) OnMouseLeave();
        break;
    case WM_ACTIVATEAPP:
        if (dragging_) CancelDrag();
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

void SHeaderCtrl::OnLButtonDown(POINT point) {
    SetCapture();
    pressPoint_ = point;
    hit_ = HitTest(point);
    if (IsItemHit(hit_)) {
        if (sortHeader_) SetItemState(LOWORD(hit_), 2);
    } else if (IsDividerHit(hit_)) {
        // The width at the press is the base for the whole resize.
        pressWidth_ = GetItemWidth(LOWORD(hit_));
    }
}

void SHeaderCtrl::OnHover(POINT point) {
    DWORD now = HitTest(point);
    if (now == hit_) return;
    if (sortHeader_) {
        // The old heading is set to rest before the new one lights up, while hit_ still names the
        // old one.
        if (IsItemHit(hit_)) SetItemState(LOWORD(hit_), 0);
        if (IsItemHit(now)) SetItemState(LOWORD(now), 1);
    }
    hit_ = now;
}

void SHeaderCtrl::OnDragMove(POINT point) {
    if (!dragging_) {
        // The first move after the press already makes it a drag, and the release then sends no
        // click.
        dragging_ = TRUE;
        if (IsItemHit(hit_) && itemSwap_) BeginItemDrag();
    }
    if (IsItemHit(hit_)) {
        if (!itemSwap_) return;
        DWORD under = HitTest(point);
        // Over a divider the last landing place stays. The row is repainted when that place
        // changes, while the floating image follows every move that gets this far.
        if (IsItemHit(under) && under != drop_) {
            drop_ = under;
            PaintInDragOrder();
        }
        POINT screen = point;
        if (container_ && container_->GetHostWindow()) ::ClientToScreen(container_->GetHostWindow(), &screen);
        CDragWnd::MoveDragImage(screen);
    } else if (IsDividerHit(hit_) && !fixedWidth_) {
        ResizeDraggedDivider(point);
    }
}

void SHeaderCtrl::ResizeDraggedDivider(POINT point) {
    int index = LOWORD(hit_);
    if (index >= GetItemCount()) return;
    // Measured from the press, so errors do not add up over many moves. Pressed at x = 100 with a
    // width of 80, a move to 130 gives 110; a move to 10 gives -10, which becomes 0.
    int width = point.x + pressWidth_ - pressPoint_.x;
    if (width < 0) width = 0;
    SLayoutSize& size = items_[index].width;
    if (size.GetUnit() == SLayoutSize::px) {
        size.Set(static_cast<float>(width), SLayoutSize::px);
    } else if (size.GetUnit() == SLayoutSize::dp) {
        // The mouse works in pixels, so a dp width is scaled back: 110 pixels at a scale of 150
        // are stored as about 73.3 dp.
        int scale = GetScale() > 0 ? GetScale() : 100;
        size.Set(static_cast<float>(width) * 100.0f / static_cast<float>(scale), SLayoutSize::dp);
    }
    Invalidate();
    // Paints at once, so the new width is on screen before listeners react to the event.
    if (container_) container_->UpdateWindow();
    EventHeaderItemChanging changing(this);
    changing.item_ = index;
    changing.width_ = width;
    FireEvent(&changing);
}

// Finishes what the press began. A dragged heading moves to drop_, a press without a move is a
// click, and a divider reports its final width.
void SHeaderCtrl::OnLButtonUp(POINT point) {
    if (IsItemHit(hit_)) {
        int index = LOWORD(hit_);
        if (dragging_ && itemSwap_) {
            EndDragImage();
            if (index < GetItemCount()) items_[index].state = 0;
            if (IsItemHit(drop_) && drop_ != hit_ && LOWORD(drop_) < GetItemCount()) {
                int target = LOWORD(drop_);
                // A copy is needed because the item leaves the array before it goes back in. From
                // A, B, C, moving 0 to 2 gives B, C, A, and moving 2 to 0 gives C, A, B.
                HeaderItem moved = items_[index];
                items_.RemoveAt(index);
                items_.InsertAt(target, moved);
                // The event carries where the item now lies: remove-then-insert puts it at target.
                EventHeaderItemSwap swap(this);
                swap.oldIndex_ = index;
                swap.newIndex_ = target;
                FireEvent(&swap);
            }
            // After the move the old codes point at other headings, so the hit is worked out anew
            // from the mouse position.
            hit_ = HitTest(point);
            drop_ = kNoHit;
            Invalidate();
        } else if (!dragging_ && sortHeader_) {
            // The mouse is still over the heading, so it returns to hover and not to rest.
            SetItemState(index, 1);
            EventHeaderClick click(this);
            click.item_ = index;
            FireEvent(&click);
        } else if (sortHeader_) {
            // A drag with swapping off ends without a click; the heading must not stay pressed.
            SetItemState(index, IsItemHit(HitTest(point)) && LOWORD(HitTest(point)) == index ? 1 : 0);
        }
    } else if (IsDividerHit(hit_)) {
        FireChanged(LOWORD(hit_));
    }
    // Cleared after the branches above, which tell a click from a drag by it.
    dragging_ = FALSE;
    ReleaseCapture();
}

void SHeaderCtrl::OnMouseLeave() {
    if (sortHeader_ && IsItemHit(hit_)) SetItemState(LOWORD(hit_), 0);
    hit_ = kNoHit;
}

// Drops a drag without a swap or a change event; a heading stays where it was, while a divider
// keeps the width reached so far. Does nothing when no drag runs, so callers need not check.
void SHeaderCtrl::CancelDrag() {
    if (!dragging_) return;
    // Written directly, as the Invalidate below repaints the whole row. It has to come before hit_
    // is cleared.
    if (sortHeader_ && IsItemHit(hit_) && LOWORD(hit_) < GetItemCount()) items_[LOWORD(hit_)].state = 0;
    hit_ = drop_ = kNoHit;
    EndDragImage();
    dragging_ = FALSE;
    ReleaseCapture();
    Invalidate();
}

}  // namespace LOOM
