/*
 * A scrolling tree control whose records cache their visibility, width and the row count and
 * widest extent of their children. Inserting, deleting and expanding mark the affected ancestors
 * stale, and Recount later repairs just those, so finding a row or an item's position need not
 * walk the whole tree. Visibility is cached separately and is valid while a record's stamp equals
 * epoch_, which Expand advances. Mouse messages pass through HitTest, which turns a point into an
 * item and one of its parts, and from there to selection, expansion or checking. Handles kept in
 * selected_, hovered_ and pressed_ must be cleared before their items go.
 */
#include "control/STreeCtrl.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <vector>

#include "SLog.h"
#include "SNamedValueResolve.h"
#include "SXml.h"
#include "control/ControlValues.h"
#include "control/TreeCtrlEvents.h"

namespace LOOM {

namespace {

// The toggle's size when no toggle picture is loaded.
constexpr SIZE kFallbackToggleSize{13, 9};

}  // namespace

STreeCtrl::STreeCtrl() {
    SetAttrBit(kAttrFocusable, TRUE);
    SetAttrBit(kAttrClipClient, TRUE);
    toggleSkin_ = SystemSkin(L"_skin.sys.tree.toggle");
    checkSkin_ = SystemSkin(L"_skin.sys.tree.checkbox");
    eventSet_.RegisterEvent(EventTCSelChanging::EventID, L"on_treectrl_sel_changing");
    eventSet_.RegisterEvent(EventTCSelChanged::EventID, L"on_treectrl_sel_changed");
    eventSet_.RegisterEvent(EventTCExpand::EventID, L"on_treectrl_item_expand");
    eventSet_.RegisterEvent(EventTCCheckState::EventID, L"on_treectrl_item_check");
    eventSet_.RegisterEvent(EventTCDbClick::EventID, L"on_treectrl_item_dbclick");
    // Comes after the skins are loaded, because the part rectangles take their sizes from them.
    UpdateItemLayout();
}

// The base container's destructor cannot reach this class's record freeing.
STreeCtrl::~STreeCtrl() { CSTree::DeleteAllItems(); }

BOOL STreeCtrl::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"treectrl") == 0) || SScrollView::IsClassName(name);
}

HRESULT STreeCtrl::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    struct IntAttr {
        const wchar_t* name;
        int* member;
    } const ints[] = {{L"indent", &indent_}, {L"itemHeight", &itemHeight_}, {L"itemMargin", &itemMargin_},
                      {L"checkBox", &checkBox_}, {L"rightClickSel", &rightClickSel_}};
    for (const IntAttr& a : ints) {
        if (!AttributeNameIs(name, a.name)) continue;
        *a.member = ReadControlInt(value);
        if (itemHeight_ < 1) itemHeight_ = 1;  // rows are found by dividing by it
        return S_OK;
    }
    struct SkinAttr {
        const wchar_t* name;
        ISkinObj** slot;
    } const skins[] = {{L"itemBkgndSkin", &itemBkgndSkin_}, {L"itemSelSkin", &itemSelSkin_},
                       {L"iconSkin", &iconSkin_}, {L"toggleSkin", &toggleSkin_}, {L"checkSkin", &checkSkin_}};
    for (const SkinAttr& s : skins) {
        if (!AttributeNameIs(name, s.name)) continue;
        ApplySkinAttr(*s.slot, value);
        return S_OK;
    }
    struct ColourAttr {
        const wchar_t* name;
        COLORREF* member;
    } const colours[] = {{L"colorItemBkgnd", &colorItemBkgnd_}, {L"colorItemSelBkgnd", &colorItemSelBkgnd_},
                         {L"colorItemText", &colorItemText_}, {L"colorItemSelText", &colorItemSelText_}};
    for (const ColourAttr& c : colours) {
        if (!AttributeNameIs(name, c.name)) continue;
        // An empty value is refused and the old colour stays.
        if (value.IsEmpty()) return E_FAIL;
        *c.member = ResolveColorValue(value);
        return S_FALSE;
    }
    return SScrollView::ApplyAttribute(name, value, loading);
}

// Frees the record together with its node, so a TreeItem pointer must not be kept beyond this.
void STreeCtrl::OnNodeFree(std::unique_ptr<TreeItem>& data) { data.reset(); }

// Loading from XML.

BOOL STreeCtrl::CreateChildrenFromXml(pugi::xml_node element) {
    if (!element) return FALSE;
    RemoveAllItems();
    // Must precede the inserts: item widths include contentOffset_, which depends on the skins and
    // the check box setting.
    UpdateItemLayout();
    if (XmlChild(element, L"item")) LoadBranch(STVI_ROOT, element);
    return TRUE;
}

// Depth-first with a stack of its own: layouts may nest items deeper than the call stack.
BOOL STreeCtrl::LoadBranch(HSTREEITEM parent, pugi::xml_node element) {
    struct Frame {
        pugi::xml_node next;
        HSTREEITEM parent;
    };
    std::vector<Frame> stack{{XmlChild(element, L"item"), parent}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (!top.next) {
            stack.pop_back();
            continue;
        }
        pugi::xml_node node = top.next;
        HSTREEITEM up = top.parent;
        // The frame moves on to the next sibling before a child frame is pushed, since push_back
        // may move the frames and leave top dangling. That is also why node and up are copies.
        top.next = XmlNextSibling(node, L"item");
        HSTREEITEM made = InsertItem(node, up, STVI_LAST, FALSE);
        // When an item cannot be inserted, its nested items are skipped with it.
        if (!made) continue;
        pugi::xml_node firstChild = XmlChild(node, L"item");
        if (!firstChild) continue;
        // Collapsed before its children arrive, so they are counted as hidden from the start.
        if (!XmlAttribute(node, L"expand").as_bool(true)) Item(made)->collapsed = TRUE;
        stack.push_back({firstChild, made});
    }
    return TRUE;
}

void STreeCtrl::LoadItemAttributes(pugi::xml_node element, TreeItem* item) {
    item->text = XmlValue(XmlAttribute(element, L"text"));
    pugi::xml_attribute image = XmlAttribute(element, L"img");
    if (image) item->image = image.as_int(-1);
    pugi::xml_attribute selected = XmlAttribute(element, L"selImg");
    if (selected) item->selectedImage = selected.as_int(-1);
    // A missing data attribute gives 0, while missing image attributes leave the record's
    // defaults.
    item->data = static_cast<LPARAM>(XmlAttribute(element, L"data").as_uint(0));
}

// Geometry of the parts.

void STreeCtrl::UpdateItemLayout() {
    int x = 0;
    partMask_ = 0;
    // Puts the parts side by side from the left and centres them vertically: a part 9 high in a
    // row of 20 gets top 5 and bottom 14. The rectangles are relative to the item's own left edge,
    // after its indent.
    auto place = [&](SIZE size, RECT* rect) {
        rect->left = x;
        rect->top = (itemHeight_ - size.cy) / 2;
        rect->right = x + size.cx;
        rect->bottom = rect->top + size.cy;
        x += size.cx;
    };
    // The toggle's space is reserved for leaves too, so the texts of one level line up.
    place(SkinPartSize(toggleSkin_, kFallbackToggleSize), &toggleRect_);
    partMask_ |= kMaskToggle;
    if (checkBox_) {
        place(SkinPartSize(checkSkin_, kFallbackBoxSize), &checkRect_);
        partMask_ |= kMaskCheckBox;
    } else {
        SetRectEmpty(&checkRect_);
    }
    if (iconSkin_) {
        place(iconSkin_->GetPartSize(), &iconRect_);
        partMask_ |= kMaskIcon;
    } else {
        SetRectEmpty(&iconRect_);
    }
    contentOffset_ = x;
}

int STreeCtrl::CalcItemWidth(const TreeItem* item) {
    SIZE text{0, 0};
    if (!item->text.IsEmpty()) {
        // One measuring target for every item: large trees measure many texts.
        if (!measure_) {
            IRenderFactory* factory = RenderFactory();
            IRenderTarget* made = nullptr;
            if (factory && factory->CreateRenderTarget(&made, 0, 0) && made) measure_.Attach(made);
        }
        if (measure_) {
            // The font painting uses: this control's, else the nearest ancestor's.
            PreparePaintChain(measure_);
            measure_->MeasureText(item->text, item->text.GetLength(), &text);
        }
    }
    // The indent is not part of this width. If no measuring target can be made, the text counts as
    // 0 wide.
    return contentOffset_ + 2 * itemMargin_ + text.cx;
}

int STreeCtrl::GetMaxItemWidth(HSTREEITEM node) {
    // The cached widths are valid only after this. A hidden item gives 0, and a collapsed one
    // leaves out its children.
    Recount(node);
    if (node == STVI_ROOT) return rootWidest_;
    const TreeItem* record = Item(node);
    if (!record || !IsItemVisible(node)) return 0;
    return std::max(ExtentOf(record), record->collapsed ? 0 : record->childWidest);
}

void STreeCtrl::UpdateContentWidth() { contentWidth_ = GetMaxItemWidth(STVI_ROOT); }

void STreeCtrl::UpdateViewSize() { SetViewSize(contentWidth_, itemHeight_ * visibleCount_); }

// Items.

HSTREEITEM STreeCtrl::InsertItem(std::unique_ptr<TreeItem> owned, HSTREEITEM parent, HSTREEITEM after, BOOL ensureVisible) {
    if (!owned) return 0;
    TreeItem* up = parent == STVI_ROOT ? nullptr : Item(parent);
    if (parent != STVI_ROOT && !up) return 0;
    // Taken before ownership moves into the tree; the pointer is used again only once the insert
    // has succeeded.
    TreeItem* item = owned.get();
    HSTREEITEM node = CSTree::InsertItem(std::move(owned), parent, after);
    if (!node) {
        LOOM_LOG(kLogWarning, "LOOM::STreeCtrl::InsertItem", "the item to insert after is no child of the parent");
        return 0;
    }
    item->node = node;
    item->level = up ? up->level + 1 : 0;
    // A new item shows if it is at the top level or its parent is both visible and open. Stamping
    // it with the current epoch spares IsItemVisible the walk up.
    item->shown = !up || (IsItemVisible(parent) && !up->collapsed);
    item->shownStamp = epoch_;
    if (up && !up->hasChildren) {
        up->hasChildren = TRUE;
        up->width = CalcItemWidth(up);
    }
    item->width = CalcItemWidth(item);
    MarkStale(parent);
    if (item->shown) {
        // The totals are adjusted directly and the ancestors' counts are left stale, so loading
        // many items does not recount the tree for each one.
        ++visibleCount_;
        contentWidth_ = std::max(contentWidth_, ExtentOf(item));
        UpdateViewSize();
        Invalidate();
    }
    OnInsertItem(node);
    if (ensureVisible) EnsureVisible(node);
    return node;
}

HSTREEITEM STreeCtrl::InsertItem(pugi::xml_node element, HSTREEITEM parent, HSTREEITEM after, BOOL ensureVisible) {
    auto item = std::make_unique<TreeItem>();
    LoadItemAttributes(element, item.get());
    return InsertItem(std::move(item), parent, after, ensureVisible);
}

HSTREEITEM STreeCtrl::InsertItem(const wchar_t* text, HSTREEITEM parent, HSTREEITEM after, BOOL ensureVisible) {
    auto item = std::make_unique<TreeItem>();
    // A null text is stored as an empty one.
    item->text = text ? text : L"";
    return InsertItem(std::move(item), parent, after, ensureVisible);
}

const wchar_t* STreeCtrl::GetItemText(HSTREEITEM item) const {
    const TreeItem* record = Item(item);
    // The pointer refers to the record's own text, so it must not be used after the item is
    // deleted or its text changes.
    return record ? static_cast<const wchar_t*>(record->text) : nullptr;
}

BOOL STreeCtrl::DeleteItem(HSTREEITEM item) {
    if (!IsItemOfTree(item)) return FALSE;
    HSTREEITEM end = GetNextItemSkippingChildren(item);
    // Walks the whole branch, up to the first item after it, and drops the handles that are about
    // to become invalid. No selection event is fired for this.
    for (HSTREEITEM node = item; node && node != end; node = GetNextItem(node)) {
        if (node == selected_) selected_ = 0;
        if (node == hovered_) hovered_ = 0;
        if (node == pressed_) pressed_ = 0;
    }
    // Read before the removal, since the node is gone afterwards; 0 means the item was at the top
    // level.
    HSTREEITEM parent = GetParentItem(item);
    RemoveItem(item);
    // When the last child goes, the parent becomes a leaf and its toggle no longer responds to
    // clicks.
    if (parent && !GetChildItem(parent)) Item(parent)->hasChildren = FALSE;
    MarkStale(parent ? parent : STVI_ROOT);
    if (checkBox_) UpdateAncestorChecks(parent);
    Recount(STVI_ROOT);
    visibleCount_ = rootRows_;
    // The widest item may have been in the branch, so the width is taken afresh and can shrink,
    // whereas inserting only ever raises it.
    UpdateContentWidth();
    UpdateViewSize();
    Invalidate();
    return TRUE;
}

void STreeCtrl::RemoveAllItems() {
    CSTree::DeleteAllItems();
    visibleCount_ = 0;
    // The cached totals for an empty tree are known, so they are set to 0 and marked current
    // without a recount.
    rootRows_ = rootWidest_ = 0;
    rootStale_ = FALSE;
    selected_ = hovered_ = pressed_ = 0;
    contentWidth_ = 0;
    SetViewSize(0, 0);
    SetViewOrigin(0, 0);
}

HSTREEITEM STreeCtrl::GetNextVisibleItem(HSTREEITEM item) const {
    const TreeItem* record = Item(item);
    if (!record) return 0;
    if (!record->collapsed) {
        HSTREEITEM child = GetChildItem(item);
        if (child) return child;
    }
    // With no open children, this goes on to the next sibling, or to that of the nearest ancestor
    // which has one. The item passed in is expected to be visible itself.
    return GetNextItemSkippingChildren(item);
}

// Down from the top level: whole branches above the row are stepped over by their counts.
HSTREEITEM STreeCtrl::VisibleItemAt(int row) const {
    if (row < 0 || row >= visibleCount_) return 0;
    Recount(STVI_ROOT);
    HSTREEITEM item = GetRootItem();
    while (item && row > 0) {
        // The count includes the item's own row, so going inside costs one. For row 4, a first
        // branch of 3 rows leaves 1; a second branch of 5 rows contains it, and its first child is
        // the answer.
        const int rows = RowsOf(Item(item));
        if (row < rows) {
            --row;
            item = GetChildItem(item);
        } else {
            row -= rows;
            item = GetNextSiblingItem(item);
        }
    }
    return item;
}

// The rows of every earlier sibling of the item and of its ancestors, plus the ancestors'
// own rows.
int STreeCtrl::GetVisibleIndex(HSTREEITEM item) const {
    // Hidden items have no row and give -1, which GetItemRect relies on.
    if (!IsItemVisible(item)) return -1;
    Recount(STVI_ROOT);
    int row = 0;
    for (HSTREEITEM node = item; node; node = GetParentItem(node)) {
        for (HSTREEITEM before = GetPrevSiblingItem(node); before; before = GetPrevSiblingItem(before)) {
            row += RowsOf(Item(before));
        }
        // Adds one for the parent's own row, which lies above its children.
        if (GetParentItem(node)) ++row;
    }
    return row;
}

BOOL STreeCtrl::IsItemVisible(HSTREEITEM item) const {
    TreeItem* record = Item(item);
    if (!record) return FALSE;
    // The cached answer counts only if it was stamped in the current epoch.
    if (record->shownStamp == epoch_) return record->shown;
    // Up to the nearest ancestor whose answer is known, noting the highest collapsed ancestor
    // passed: everything below it is hidden, everything above it takes the anchor's answer.
    int steps = 0, hiddenBelow = 0;
    HSTREEITEM anchor = item;
    for (; anchor && Item(anchor)->shownStamp != epoch_; anchor = GetParentItem(anchor), ++steps) {
        if (steps > 0 && Item(anchor)->collapsed) hiddenBelow = steps;
    }
    const TreeItem* known = Item(anchor);
    // Running past the top level leaves no anchor, which counts as open.
    const BOOL open = !known || (known->shown && !known->collapsed);
    int step = 0;
    for (HSTREEITEM node = item; node != anchor; node = GetParentItem(node), ++step) {
        TreeItem* passed = Item(node);
        // Say c lies in a collapsed b, and b in a visible, open a that is the anchor. Then
        // hiddenBelow is 1, so c at step 0 is hidden and b at step 1 is shown. Stamping both lets
        // later queries stop early.
        passed->shown = open && step >= hiddenBelow;
        passed->shownStamp = epoch_;
    }
    return record->shown;
}

void STreeCtrl::MarkStale(HSTREEITEM node) {
    for (HSTREEITEM up = node == STVI_ROOT ? 0 : node; up; up = GetParentItem(up)) {
        TreeItem* record = Item(up);
        // This early stop relies on a rule: a stale item's ancestors are all stale as well. Code
        // that sets or clears the flag elsewhere must keep to it.
        if (record->stale) return;  // its ancestors are stale already
        record->stale = TRUE;
    }
    rootStale_ = TRUE;
}

void STreeCtrl::Recount(HSTREEITEM top) const {
    // Nothing to do when the item is current or does not exist.
    if (top == STVI_ROOT ? !rootStale_ : (!Item(top) || !Item(top)->stale)) return;
    // Breadth-first over the stale items only (a clean item's whole branch is clean), then
    // backwards, so every child is counted before its parent.
    std::vector<HSTREEITEM> order{top};
    for (size_t i = 0; i < order.size(); ++i) {
        for (HSTREEITEM child = GetChildItem(order[i]); child; child = GetNextSiblingItem(child)) {
            if (Item(child)->stale) order.push_back(child);
        }
    }
    for (size_t i = order.size(); i-- > 0;) {
        int rows = 0, widest = 0;
        for (HSTREEITEM child = GetChildItem(order[i]); child; child = GetNextSiblingItem(child)) {
            const TreeItem* record = Item(child);
            rows += RowsOf(record);
            widest = std::max(widest, ExtentOf(record));
            // A collapsed child adds its own extent, but the width of its hidden children does not
            // count.
            if (!record->collapsed) widest = std::max(widest, record->childWidest);
        }
        if (order[i] == STVI_ROOT) {
            rootRows_ = rows;
            rootWidest_ = widest;
            rootStale_ = FALSE;
        } else {
            TreeItem* record = Item(order[i]);
            record->childRows = rows;
            record->childWidest = widest;
            record->stale = FALSE;
        }
    }
}

BOOL STreeCtrl::Expand(HSTREEITEM item, UINT code) {
    TreeItem* record = Item(item);
    // An item without children cannot be expanded or collapsed.
    if (!record || !GetChildItem(item)) return FALSE;
    BOOL collapse;
    switch (code) {
    case kCollapse: collapse = TRUE; break;
    case kExpand: collapse = FALSE; break;
    case kToggle: collapse = !record->collapsed; break;
    default: return FALSE;
    }
    // No change means no event and no recount.
    if (collapse == record->collapsed) return FALSE;
    record->collapsed = collapse;
    // One increment makes the cached visibility of all items out of date, without visiting them.
    ++epoch_;  // the branch's items change their visibility
    HSTREEITEM parent = GetParentItem(item);
    // Marking starts at the parent, because the item's own child totals stay right; what changes
    // is how many of its rows the levels above count.
    MarkStale(parent ? parent : STVI_ROOT);
    Recount(STVI_ROOT);
    // Set before the event, so a handler already finds the new row count. The width and view size
    // are worked out after it and so include items that the handler adds.
    visibleCount_ = rootRows_;
    EventTCExpand expand(this);
    expand.item_ = item;
    expand.collapsed_ = collapse;
    FireEvent(&expand);
    UpdateContentWidth();
    UpdateViewSize();
    Invalidate();
    return TRUE;
}

BOOL STreeCtrl::EnsureVisible(HSTREEITEM item) {
    if (!IsItemOfTree(item)) return FALSE;
    for (HSTREEITEM up = GetParentItem(item); up; up = GetParentItem(up)) {
        // Opening the ancestors must come first, since a hidden item has no row to scroll to. Each
        // one opened fires its expand event.
        if (Item(up)->collapsed) Expand(up, kExpand);
    }
    int y = GetVisibleIndex(item) * itemHeight_;
    RECT client = GetClientArea();
    int height = client.bottom - client.top;
    POINT origin = GetViewOrigin();
    int top = origin.y;
    // Scrolls as little as possible: row 12 at a height of 20 ends at 260, so a view 200 high
    // moves from 0 to 60.
    if (y + itemHeight_ > origin.y + height) top = y + itemHeight_ - height;
    else if (y < origin.y) top = y;
    if (top != origin.y) SetViewOrigin(origin.x, top);
    return TRUE;
}

BOOL STreeCtrl::SelectItem(HSTREEITEM item, BOOL ensureVisible) {
    if (!item || !IsItemOfTree(item)) return FALSE;
    EventTCSelChanging changing(this);
    changing.oldSel_ = selected_;
    changing.newSel_ = item;
    FireEvent(&changing);
    // A handler can refuse here, before anything has changed. Selecting the item that is already
    // selected still fires both events, so the mouse handlers compare first.
    if (changing.cancel_) return FALSE;
    if (ensureVisible) EnsureVisible(item);
    HSTREEITEM old = selected_;
    selected_ = item;
    EventTCSelChanged changed(this);
    changed.oldSel_ = old;
    changed.newSel_ = item;
    FireEvent(&changed);
    RedrawItem(old);
    RedrawItem(item);
    return TRUE;
}

int STreeCtrl::GetCheckState(HSTREEITEM item) const {
    const TreeItem* record = Item(item);
    return record ? record->checkState : 0;
}

void STreeCtrl::SetCheckState(HSTREEITEM item, BOOL checked) {
    if (!checkBox_ || !Item(item)) return;
    const int state = checked ? 1 : 0;
    HSTREEITEM end = GetNextItemSkippingChildren(item);
    // The whole branch takes the state, hidden items included, and then the ancestors are brought
    // into line. No event is fired here; OnLButtonUp does that for clicks.
    for (HSTREEITEM node = item; node && node != end; node = GetNextItem(node)) Item(node)->checkState = state;
    UpdateAncestorChecks(GetParentItem(item));
    Invalidate();
}

// Up the ancestors from parent: each takes its children's common state until they first
// differ; from there on every ancestor is partly checked.
void STreeCtrl::UpdateAncestorChecks(HSTREEITEM parent) {
    BOOL mixed = FALSE;
    for (HSTREEITEM up = parent; up; up = GetParentItem(up)) {
        if (!GetChildItem(up)) continue;  // a leaf keeps its own state
        if (!mixed) {
            int common = Item(GetChildItem(up))->checkState;
            for (HSTREEITEM child = GetChildItem(up); child; child = GetNextSiblingItem(child)) {
                // Once common is 2 it stays 2, because a later child either matches it or sets it
                // again. States 1, 1, 0 give 2, and so does a partly checked child.
                if (Item(child)->checkState != common) common = 2;
            }
            mixed = common == 2;
            Item(up)->checkState = common;
        } else {
            Item(up)->checkState = 2;
        }
    }
}

// Hit testing and item rectangles.

HSTREEITEM STreeCtrl::HitTest(POINT point, int* part, POINT* itemPoint) {
    if (part) *part = kPartNone;
    RECT client = GetClientArea();
    if (!PtInRect(&client, point)) return 0;
    POINT origin = GetViewOrigin();
    // With the origin at 50, a point 15 below the client top and rows of 20, this is 65 / 20 = row
    // 3. The point then lies 15 - (60 - 50) = 5 below the top of that row.
    int row = (origin.y + point.y - client.top) / itemHeight_;
    HSTREEITEM item = VisibleItemAt(row);
    if (!item) return 0;
    const TreeItem* record = Item(item);
    POINT inside{point.x - (client.left + indent_ * record->level - origin.x),
                 point.y - (client.top + row * itemHeight_ - origin.y)};
    if (itemPoint) *itemPoint = inside;
    if (part) {
        // The toggle responds only on items with children. A point in the indent or on the text
        // still returns the item, with no part.
        if ((partMask_ & kMaskToggle) && record->hasChildren && PtInRect(&toggleRect_, inside)) *part = kPartToggle;
        else if ((partMask_ & kMaskCheckBox) && PtInRect(&checkRect_, inside)) *part = kPartCheckBox;
    }
    return item;
}

BOOL STreeCtrl::GetItemRect(HSTREEITEM item, RECT* rect) {
    int row = GetVisibleIndex(item);
    // For a hidden or unknown item the rectangle is left untouched.
    if (row < 0 || !rect) return FALSE;
    const TreeItem* record = Item(item);
    RECT client = GetClientArea();
    POINT origin = GetViewOrigin();
    rect->left = client.left + indent_ * record->level - origin.x;
    rect->top = client.top + row * itemHeight_ - origin.y;
    rect->right = rect->left + GetItemWidth(record);
    rect->bottom = rect->top + itemHeight_;
    return TRUE;
}

void STreeCtrl::PartRect(int part, RECT* rect) const {
    *rect = part == kPartToggle ? toggleRect_ : checkRect_;
}

// Mouse.

BOOL STreeCtrl::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    // The casts to short keep the sign, as coordinates can be negative when the mouse is outside
    // the window.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_DESTROY: RemoveAllItems(); break;
    case WM_LBUTTONDOWN:
        // For left presses and releases the base class goes first and the tree's own handling
        // follows; for moves and right presses it is the other way round.
        SScrollView::HandleSwndMessage(message, wParam, lParam, result);
        OnLButtonDown(point);
        return TRUE;
    case WM_LBUTTONUP:
        SScrollView::HandleSwndMessage(message, wParam, lParam, result);
        OnLButtonUp(point);
        return TRUE;
    case WM_LBUTTONDBLCLK: OnLButtonDbClick(point); return TRUE;
    case WM_RBUTTONDOWN:
        OnRButtonDown(point);
        break;
    case WM_MOUSEMOVE: OnMouseMove(point); break;
    case WM_MOUSELEAVE: OnMouseLeave(); break;
    default: break;
    }
    return SScrollView::HandleSwndMessage(message, wParam, lParam, result);
}

void STreeCtrl::SetButtonState(HSTREEITEM item, int part, UINT bits, BOOL on) {
    TreeItem* record = Item(item);
    // Callers may pass 0 or kPartNone, for instance when nothing was hovered, and nothing happens.
    if (!record || part == kPartNone) return;
    UINT& state = part == kPartToggle ? record->toggleState : record->checkBoxState;
    UINT now = on ? (state | bits) : (state & ~bits);
    // An unchanged state needs no redraw, which matters while the mouse moves.
    if (now == state) return;
    state = now;
    RedrawItem(item);
}

// A partly checked item, state 2, becomes checked; only state 1 is unchecked.
void STreeCtrl::ToggleCheck(HSTREEITEM item) { SetCheckState(item, GetCheckState(item) != 1); }

void STreeCtrl::OnLButtonDown(POINT point) {
    int part = kPartNone;
    HSTREEITEM item = HitTest(point, &part);
    hovered_ = item;
    if (!item) return;
    // The result is ignored, so a refused selection does not stop the toggle or check box from
    // working.
    if (item != selected_) SelectItem(item, FALSE);
    pressed_ = item;
    pushPart_ = part;
    if (part == kPartToggle) {
        SetButtonState(item, part, kButtonPushed, TRUE);
        // Expanding and checking happen on the press; the release clears the pushed look and
        // reports the check.
        Expand(item, kToggle);
    } else if (part == kPartCheckBox) {
        SetButtonState(item, part, kButtonPushed, TRUE);
        ToggleCheck(item);
    }
}

void STreeCtrl::OnLButtonUp(POINT point) {
    // The release belongs to the item that was pressed, even if the mouse has since moved off it.
    HSTREEITEM item = pressed_ ? pressed_ : HitTest(point);
    int part = pushPart_;
    pressed_ = 0;
    pushPart_ = kPartNone;
    if (!item || part == kPartNone) return;
    SetButtonState(item, part, kButtonPushed, FALSE);
    if (part != kPartCheckBox) return;
    EventTCCheckState check(this);
    check.item_ = item;
    // Read after the pushed bit is cleared. These are the button's look bits; the checked state
    // comes from GetCheckState.
    check.buttonState_ = Item(item)->checkBoxState;
    FireEvent(&check);
}

void STreeCtrl::OnLButtonDbClick(POINT point) {
    int part = kPartNone;
    HSTREEITEM item = HitTest(point, &part);
    if (!item) return;
    // The second press of a double click arrives as this message instead of WM_LBUTTONDOWN, so
    // without this line a quick second click on the box would be lost.
    if (part == kPartCheckBox) ToggleCheck(item);
    EventTCDbClick click(this);
    click.item_ = item;
    FireEvent(&click);
    // A handler that cancels keeps the branch as it is.
    if (!click.cancel_) Expand(item, kToggle);
}

void STreeCtrl::OnRButtonDown(POINT point) {
    if (!rightClickSel_) return;
    HSTREEITEM item = HitTest(point);
    if (item && item != selected_) SelectItem(item, FALSE);
}

void STreeCtrl::OnMouseMove(POINT point) {
    int part = kPartNone;
    HSTREEITEM item = HitTest(point, &part);
    if (item != hovered_) {
        // The old item loses its hover look before hovered_ changes, since the handle is needed to
        // reach it.
        SetButtonState(hovered_, hoverPart_, kButtonHover, FALSE);
        hovered_ = item;
        hoverPart_ = kPartNone;
    }
    if (!item || part == hoverPart_) return;
    // Within one item, moving from the toggle to the check box clears the first and lights the
    // second.
    SetButtonState(item, hoverPart_, kButtonHover, FALSE);
    hoverPart_ = part;
    SetButtonState(item, part, kButtonHover, TRUE);
}

void STreeCtrl::OnMouseLeave() {
    SetButtonState(hovered_, hoverPart_, kButtonHover, FALSE);
    hovered_ = 0;
    hoverPart_ = kPartNone;
}

}  // namespace LOOM
