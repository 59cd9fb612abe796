/*
 * Hosts a root window for the tests, with a render target of fixed size and a region that gathers
 * invalidated areas. PaintDirty uses that region up: it numbers the tree, clips the target, paints
 * and empties the region; PaintAll and RepaintDirty clear pixels first and then take the same
 * path. Capture and focus are kept as handles and looked up when needed. Events are recorded, and
 * pixels can be read or overwritten directly.
 */
#include "test_container.h"

#include "SApplication.h"

namespace window_test {

using namespace LOOM;

// The target and the region exist before the root is attached and moved, so a call from the window
// back into its container finds them ready.
TestContainer::TestContainer(int width, int height, HWND host) : host_(host) {
    IRenderFactory* factory = SApplication::GetSingletonPtr()->GetRenderFactory();
    IRenderTarget* target = nullptr;
    factory->CreateRenderTarget(&target, width, height);
    target_.Attach(target);
    IRegion* region = nullptr;
    factory->CreateRegion(&region);
    dirty_.Attach(region);
    root_.Attach(new SWindow());
    root_->SetContainer(this);
    RECT rect{0, 0, width, height};
    root_->Move(&rect);
}

TestContainer::~TestContainer() {
    // The tree is told of its end while the container is still whole, and the root is released
    // before the other members go.
    root_->SendSwndMessage(WM_DESTROY);
    root_ = nullptr;
}

void TestContainer::Layout() {
    // The root has no parent to size it, so its own rectangle is saved and given back as the area
    // to lay out.
    RECT rect = root_->GetWindowRect();
    root_->UpdateLayout();
    root_->ApplyLayoutRect(&rect);
}

BOOL TestContainer::OnWindowEvent(EventArgs* args) {
    events.push_back(args->GetID());
    eventSources.push_back(args->idFrom_);
    return eventResult;
}

void TestContainer::InvalidateArea(const RECT* rect) { dirty_->CombineRect(rect, RGN_OR); }

SWND TestContainer::SetSwndCapture(SWND window) {
    SWindow* target = SWindowMgr::GetSingletonPtr()->LookupWindow(window);
    // A refused request returns 0 and leaves the present capture as it was.
    if (!target || target->IsDisabled(TRUE)) return 0;
    SWND previous = capture_;
    capture_ = window;
    return previous;
}

void TestContainer::SetSwndFocus(SWND window) {
    SWindowMgr* mgr = SWindowMgr::GetSingletonPtr();
    // Setting the same focus twice sends no messages. Otherwise the old window hears of its loss
    // while focus_ still names it, and the new one is told after focus_ has changed.
    if (window == focus_) return;
    if (SWindow* old = mgr->LookupWindow(focus_)) old->SendSwndMessage(WM_KILLFOCUS);
    focus_ = window;
    if (SWindow* now = mgr->LookupWindow(focus_)) now->SendSwndMessage(WM_SETFOCUS);
}

void TestContainer::BuildWndTreeZorder() {
    if (!zorderStale_) return;
    int next = 0;
    // Pre-order: a window, then its children first to last.
    struct Walk {
        static void Number(SWindow* window, int& next) {
            window->SetZOrder(next++);
            for (SWindow* child = window->GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
                Number(child, next);
            }
        }
    };
    Walk::Number(root_, next);
    zorderStale_ = false;
}

RECT TestContainer::PaintDirty() {
    RECT box{};
    // An all-zero box tells the caller that nothing was painted.
    if (dirty_->IsEmpty()) return box;
    dirty_->GetRgnBox(&box);
    BuildWndTreeZorder();
    target_->PushClipRegion(dirty_, RGN_COPY);
    root_->PaintTree(target_, dirty_);
    target_->PopClip();
    // The region is emptied only after painting, because PaintTree reads it.
    dirty_->Clear();
    return box;
}

RECT TestContainer::RepaintDirty() {
    RECT box{};
    if (dirty_->IsEmpty()) return box;
    dirty_->GetRgnBox(&box);
    target_->PushClipRegion(dirty_, RGN_COPY);
    // The box can cover more than the region, but the clip confines the clearing to the dirty
    // pixels. The region stays filled for PaintDirty, which then paints on cleared ground.
    target_->ClearRect(&box, 0);
    target_->PopClip();
    return PaintDirty();
}

void TestContainer::PaintAll() {
    RECT rect = root_->GetWindowRect();
    dirty_->CombineRect(&rect, RGN_OR);
    target_->ClearRect(&rect, 0);
    PaintDirty();
}

std::vector<uint32_t> TestContainer::Pixels() const {
    auto* bitmap = static_cast<IBitmap*>(target_->GetCurrentObject(OT_BITMAP));
    auto* bits = static_cast<const uint32_t*>(bitmap->GetPixelBits());
    // Returns a copy that later painting does not change, with pixel (x, y) at y * width + x.
    return std::vector<uint32_t>(bits, bits + bitmap->Width() * bitmap->Height());
}

void TestContainer::FillPixels(uint32_t pixel) {
    auto* bitmap = static_cast<IBitmap*>(target_->GetCurrentObject(OT_BITMAP));
    auto* bits = static_cast<uint32_t*>(bitmap->GetPixelBuffer());
    // The dirty region is left alone, so the next PaintDirty replaces only what was invalidated.
    for (UINT i = 0; i < bitmap->Width() * bitmap->Height(); ++i) bits[i] = pixel;
}

}  // namespace window_test
