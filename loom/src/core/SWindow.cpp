// The window element: construction, destruction, the element tree, identity and texts.
#include "SWindow.h"

#include "LoomLayout.h"
#include "SApplication.h"
#include "SLog.h"
#include "SStringConvert.h"

namespace LOOM {

namespace {

// Installed as the manager's sender during static initialization, so that
// SWindowMgr::SendSwndMessage, which the timer service calls, ends in the window's own
// SendSwndMessage.
LRESULT DeliverSwndMessage(SWindow* window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window->SendSwndMessage(message, wParam, lParam);
}

// The timer service and every other holder of a handle reach windows through the manager.
const bool kSenderInstalled = (SWindowMgr::SetMessageSender(DeliverSwndMessage), true);

constexpr DWORD kDefaultAttrBits = 0xA45;

}  // namespace

SWindow::SWindow() : text_(this), tipText_(this), attrBits_(kDefaultAttrBits) {
    (void)kSenderInstalled;
    SWindowMgr* mgr = SWindowMgr::GetSingletonPtr();
    // Without a manager the handle is 0 and the window is not registered for lookup.
    handle_ = mgr ? mgr->AllocateHandle(this) : 0;
    maxWidth_.SetWrapContent();
    layout_ = MakeRef<LoomLayout>();
    layoutParam_ = MakeRef<LoomLayoutParam>();
    layoutParam_->SetMatchParent(kLayoutBoth);
    RegisterBaseEvents();
}

SWindow::~SWindow() {
    // Released first, so that a lookup by handle cannot return a window that is already half
    // destroyed.
    if (SWindowMgr* mgr = SWindowMgr::GetSingletonPtr()) mgr->ReleaseHandle(handle_);
    DropPaintTarget();
}

void SWindow::RegisterBaseEvents() {
    static const struct {
        int id;
        const wchar_t* name;
    } kEvents[] = {
        {EventSwndCreate::EventID, L"on_create"},
        {EventSwndDestroy::EventID, L"on_destroy"},
        {EventSwndSize::EventID, L"on_size"},
        {EventSwndMouseHover::EventID, L"on_mouse_hover"},
        {EventSwndMouseLeave::EventID, L"on_mouse_leave"},
        {EventSwndStateChanged::EventID, L"on_state_changed"},
        {EventSwndVisibleChanged::EventID, L"on_visible_changed"},
        {EventSwndUpdateTooltip::EventID, L"on_update_tooltip"},
        {EventLButtonDown::EventID, L"on_mouse_lbutton_down"},
        {EventLButtonUp::EventID, L"on_mouse_lbutton_up"},
        {EventCmd::EventID, L"on_command"},
        {EventCtxMenu::EventID, L"on_conext_menu"},
        {EventSetFocus::EventID, L"on_set_focus"},
        {EventKillFocus::EventID, L"on_kill_focus"},
    };
    for (const auto& e : kEvents) eventSet_.RegisterEvent(e.id, e.name);
}

BOOL SWindow::IsClassName(const wchar_t* name) const { return name && std::wcscmp(name, L"window") == 0; }

// Gives an empty context instead of null when there is no container or the container names none.
const wchar_t* SWindow::GetTranslationContext() const {
    const wchar_t* context = container_ ? container_->GetTranslatorContext() : nullptr;
    return context ? context : L"";
}

IRenderFactory* SWindow::RenderFactory() {
    SApplication* app = SApplication::GetSingletonPtr();
    return app ? app->GetRenderFactory() : nullptr;
}

// Texts.

void SWindow::SetWindowText(const wchar_t* text) {
    text_.SetText(text);
    NotifyAccessibility(EVENT_OBJECT_NAMECHANGE);
    if (!(state_ & WndState_Invisible)) Invalidate();
    // A window sized by its content may need another size for the new text, so a layout is
    // requested as well as a repaint.
    if (IsWrapContentAny()) {
        RequestLayout(this, TRUE);
        if (!(state_ & WndState_Invisible)) Invalidate();
    }
}

void SWindow::SetTipText(const wchar_t* text) {
    tipText_.SetText(text);
    // Just the hovered window can have its tip on display, so other windows only store the text.
    if (container_ && container_->GetHoverSwnd() == handle_) container_->UpdateTooltip();
}

// Returns 0 for a window sized by its content, whose size may change with the new texts, and 1 for
// one whose size does not depend on them.
int SWindow::RetranslateTexts() {
    text_.Retranslate();
    tipText_.Retranslate();
    return IsWrapContentAny() ? 0 : 1;
}

TStringT<wchar_t> SWindow::TranslateInContext(const TStringT<wchar_t>& text) const {
    return TranslateText(text, GetTranslationContext());
}

// Geometry.

void SWindow::GetClientArea(RECT* rect) const {
    RECT margin = style_.GetMarginRect();
    rect->left = rect_.left + margin.left;
    rect->top = rect_.top + margin.top;
    rect->right = rect_.right - margin.right;
    rect->bottom = rect_.bottom - margin.bottom;
}

RECT SWindow::GetClientArea() const {
    RECT rect;
    GetClientArea(&rect);
    return rect;
}

// Goes inward twice, by the margin and then by the padding: a window 100 wide with a margin of 2
// and a padding of 5 on each side has 86 left.
RECT SWindow::GetContentArea() const {
    RECT rect = GetClientArea();
    RECT padding = style_.GetPadding();
    rect.left += padding.left;
    rect.top += padding.top;
    rect.right -= padding.right;
    rect.bottom -= padding.bottom;
    return rect;
}

RECT SWindow::GetTextArea() const { return GetContentArea(); }

BOOL SWindow::ContainsPoint(POINT point, BOOL clientOnly) const {
    if (windowRegion_) {
        // The region is relative to the window's corner: with rect_ starting at (40, 30), the
        // point (50, 45) is tested as (10, 15). A region replaces the rectangle test, so
        // clientOnly has no effect here.
        POINT relative{point.x - rect_.left, point.y - rect_.top};
        return windowRegion_->PtInRegion(relative);
    }
    RECT rect = clientOnly ? GetClientArea() : rect_;
    return PtInRect(&rect, point);
}

BOOL SWindow::IsNonClientPoint(POINT point) const {
    RECT client = GetClientArea();
    return !PtInRect(&client, point);
}

// A percentage, 100 for a window that has no container.
int SWindow::GetScale() const { return container_ ? container_->GetScale() : 100; }

// Tree.

void SWindow::InsertChild(SWindow* child, SWindow* after) {
    // A window already under this parent stays where it is, even if after names another place; it
    // has to be removed first to change its position.
    if (!child || child->parent_ == this) return;
    // A child still linked elsewhere would be reachable from two lists.
    if (child->parent_) child->parent_->RemoveChild(child);
    child->SetContainer(container_);
    child->prevSibling_ = child->nextSibling_ = nullptr;
    child->parent_ = this;
    // ICWND_FIRST puts the child at the head if there are children. A null after, the last child
    // or a window of another parent appends it. Otherwise it goes directly behind after, which
    // then has a next sibling to relink. The marker ICWND_FIRST is compared before after->parent_
    // is read, so it is not dereferenced.
    if (after == ICWND_FIRST && firstChild_) {
        child->nextSibling_ = firstChild_;
        firstChild_->prevSibling_ = child;
        firstChild_ = child;
    } else if (!after || after == ICWND_FIRST || after == lastChild_ || after->parent_ != this) {
        child->prevSibling_ = lastChild_;
        if (lastChild_) lastChild_->nextSibling_ = child;
        else firstChild_ = child;
        lastChild_ = child;
    } else {
        child->prevSibling_ = after;
        child->nextSibling_ = after->nextSibling_;
        after->nextSibling_->prevSibling_ = child;
        after->nextSibling_ = child;
    }
    ++childCount_;
    SetLayoutDirty();
    // A layout may refuse parameters made for another kind of layout. The child then gets one
    // created by this layout, provided the layout accepts it, and the reference from
    // CreateLayoutParam is given back either way.
    if (!layout_->AcceptsParam(child->layoutParam_)) {
        ILayoutParam* param = layout_->CreateLayoutParam();
        if (param) {
            if (layout_->AcceptsParam(param)) child->layoutParam_ = param;
            param->Release();
        }
    }
    // Hands the parent's enabled state to the new child, so that joining a disabled parent is not
    // missed.
    child->SendSwndMessage(WM_ENABLE, !(state_ & WndState_Disable), 1);
    if (container_) container_->InvalidateWndTreeZorder();
}

// Joins the two neighbours or, at an end of the list, moves firstChild_ or lastChild_, and then
// clears the child's own links. The child must belong to this window, which RemoveChild checks
// beforehand.
void SWindow::UnlinkChild(SWindow* child) {
    if (child->prevSibling_) child->prevSibling_->nextSibling_ = child->nextSibling_;
    else firstChild_ = child->nextSibling_;
    if (child->nextSibling_) child->nextSibling_->prevSibling_ = child->prevSibling_;
    else lastChild_ = child->prevSibling_;
    child->parent_ = child->prevSibling_ = child->nextSibling_ = nullptr;
    --childCount_;
}

// Unlinks the child without destroying it or releasing a reference; DeleteChild does both around
// this call, and MoveToTop relies on the window staying alive.
BOOL SWindow::RemoveChild(SWindow* child) {
    if (!child || child->parent_ != this) return FALSE;
    UnlinkChild(child);
    if (container_) container_->InvalidateWndTreeZorder();
    return TRUE;
}

BOOL SWindow::DeleteChild(SWindow* child) {
    if (!child || child->parent_ != this) return FALSE;
    // The repaint request and WM_DESTROY come while the child is still linked, so its handlers can
    // still reach the parent. Release comes last because it may free the child.
    child->InvalidateArea(nullptr);
    child->SendSwndMessage(WM_DESTROY);
    RemoveChild(child);
    child->Release();
    return TRUE;
}

BOOL SWindow::DestroySelf() {
    // A child goes through its parent so that it is unlinked before its reference is dropped. On
    // return the object may no longer exist.
    if (parent_) return parent_->DeleteChild(this);
    SendSwndMessage(WM_DESTROY);
    Release();
    return TRUE;
}

void SWindow::MoveToTop() {
    SWindow* parent = parent_;
    if (!parent || parent->lastChild_ == this) return;
    // The last child counts as the top one, so the window is taken out and appended again.
    // InsertChild alone would return at once, as the parent is unchanged.
    parent->RemoveChild(this);
    parent->InsertChild(this);
}

// The owner is kept as a handle and looked up on each call, so an owner that has been destroyed
// gives null instead of a stale pointer.
SWindow* SWindow::GetOwner() const {
    SWindowMgr* mgr = SWindowMgr::GetSingletonPtr();
    return owner_ && mgr ? mgr->LookupWindow(owner_) : nullptr;
}

SWindow* SWindow::GetRoot() const {
    const SWindow* window = this;
    while (window->parent_) window = window->parent_;
    return const_cast<SWindow*>(window);
}

SWindow* SWindow::GetRelative(int code) const {
    switch (code) {
    case GSW_FIRSTCHILD: return firstChild_;
    case GSW_LASTCHILD: return lastChild_;
    case GSW_PREVSIBLING: return prevSibling_;
    case GSW_NEXTSIBLING: return nextSibling_;
    case GSW_PARENT: return parent_;
    case GSW_OWNER: return GetOwner();
    default: return nullptr;
    }
}

// Null starts at the first child, and passing the previous result continues behind it. Floating
// children are skipped, as are those with neither kAttrVisible nor kAttrDisplay; one of the two
// bits is enough to take part.
SWindow* SWindow::NextLayoutChild(SWindow* current) const {
    for (SWindow* child = current ? current->nextSibling_ : firstChild_; child; child = child->nextSibling_) {
        if (!child->floating_ && (child->attrBits_ & (kAttrVisible | kAttrDisplay)) != 0) return child;
    }
    return nullptr;
}

// Compares all direct children before entering a subtree, so a nearer match wins over one deeper
// inside an earlier sibling. A depth of 1 covers the children only, 3 searches each child's
// subtree with 2, a negative depth has no limit and 0 finds nothing. A non-null name is used
// instead of the id.
SWindow* SWindow::FindChild(int id, const wchar_t* name, int depth) const {
    if (depth == 0) return nullptr;
    for (SWindow* child = firstChild_; child; child = child->nextSibling_) {
        if (name ? child->name_ == name : child->GetID() == id) return child;
    }
    if (depth == 1) return nullptr;
    int next = depth < 0 ? depth : depth - 1;
    for (SWindow* child = firstChild_; child; child = child->nextSibling_) {
        if (SWindow* found = child->FindChild(id, name, next)) return found;
    }
    return nullptr;
}

// Id 0 is treated as no id and finds nothing.
SWindow* SWindow::FindChildById(int id, int depth) const { return id == 0 ? nullptr : FindChild(id, nullptr, depth); }

SWindow* SWindow::FindChildByName(const wchar_t* name, int depth) const {
    return name ? FindChild(0, name, depth) : nullptr;
}

void SWindow::LogFindChildFailure(const wchar_t* classTag, const wchar_t* name, int depth) const {
    TStringT<wchar_t> line;
    line.Format(L"FindChildByName2 Failed, no window of class [%s] with name of [%s] was found within [%d] levels",
                classTag, name ? name : L"", depth);
    if (line.GetLength() > 2047) line = line.Left(2047);
    TStringT<char> narrow = ConvertWideToMultiByte(line, CP_ACP);
    LOOM_LOG(kLogWarning, "LOOM::SWindow::FindChildByName2", "%s", static_cast<const char*>(narrow));
}

void SWindow::SetContainer(ISwndContainer* container) {
    container_ = container;
    // Runs through the whole subtree, so a branch inserted elsewhere changes container as one.
    for (SWindow* child = firstChild_; child; child = child->nextSibling_) child->SetContainer(container);
}

// The first child that groups its siblings answers for all; children after it are not asked.
SWindow* SWindow::GetCheckedChildInGroup() {
    for (SWindow* child = firstChild_; child; child = child->nextSibling_) {
        if (child->GroupsSiblings()) return child->GetCheckedSibling();
    }
    return nullptr;
}

ULONG_PTR SWindow::SetUserData(ULONG_PTR data) {
    ULONG_PTR old = userData_;
    userData_ = data;
    return old;
}

BOOL SWindow::IsVisible(BOOL checkParent) const {
    // The parents are not walked: checkParent chooses the state bit in state_ over the window's
    // own attribute bit. IsDisabled chooses the same way.
    return checkParent ? !(state_ & WndState_Invisible) : (attrBits_ & kAttrVisible) != 0;
}

BOOL SWindow::IsDisabled(BOOL checkParent) const {
    return checkParent ? (state_ & WndState_Disable) != 0 : (attrBits_ & kAttrOwnDisabled) != 0;
}

void SWindow::SetCheck(BOOL checked) {
    DWORD check = WndState_Check;
    // The first argument holds the bits to set and the second those to clear, so the check bit is
    // in exactly one of them.
    ModifyState(checked ? check : 0, checked ? 0 : check, TRUE);
}

// A rectangle makes the window floating, so NextLayoutChild skips it and the parent's layout no
// longer places it. Null hands it back to the layout, and does nothing for a window without a
// parent.
void SWindow::Move(const RECT* rect) {
    if (rect) {
        floating_ = TRUE;
        ApplyLayoutRect(rect);
    } else if (parent_) {
        floating_ = FALSE;
        RequestLayout(this, TRUE);
    }
}

}  // namespace LOOM
