/*
 * Keeps a caret's image in a render target made once in the constructor, and draws it by inversion
 * at a given position, cut to what is visible of the owner window. The owner is held by handle and
 * looked up for each draw, so a caret whose owner is no longer found draws nothing and returns an
 * empty rectangle.
 */
#include "SCaret.h"

#include <algorithm>

#include "SApplication.h"
#include "SWindow.h"

namespace LOOM {

namespace {

void StretchBitmapOnto(IRenderTarget* target, HBITMAP bitmap, int width, int height) {
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof(info), &info)) return;
    HDC dc = target->GetDC(0);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    StretchBlt(dc, 0, 0, width, height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // The old bitmap goes back first, because a bitmap still selected into a DC cannot be deleted
    // by its owner.
    SelectObject(source, old);
    DeleteDC(source);
    target->ReleaseDC(dc);
}

RECT Intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that only touch, such as 0..10 and 10..20, give the all-zero rectangle.
    if (r.right <= r.left || r.bottom <= r.top) return RECT{};
    return r;
}

}  // namespace

SCaret::SCaret(SWND owner, HBITMAP bitmap, int width, int height)
    : owner_(owner), size_{std::max(width, 0), std::max(height, 0)} {
    SApplication* app = SApplication::GetSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    IRenderTarget* target = nullptr;
    // Without a target bitmapTarget_ stays null, which InvertOnto checks.
    if (!factory || !factory->CreateRenderTarget(&target, size_.cx, size_.cy) || !target) return;
    bitmapTarget_.Attach(target);
    if (bitmap) {
        StretchBitmapOnto(target, bitmap, size_.cx, size_.cy);
    } else {
        RECT all{0, 0, size_.cx, size_.cy};
        target->FillSolidRect(&all, 0xFF000000);
    }
}

RECT SCaret::VisibleClip() const {
    SWindowMgr* mgr = SWindowMgr::GetSingletonPtr();
    SWindow* owner = mgr ? mgr->LookupWindow(owner_) : nullptr;
    if (!owner) return RECT{};
    RECT clip = owner->GetClientArea();
    for (SWindow* p = owner->GetParent(); p; p = p->GetParent()) clip = Intersection(clip, p->GetClientArea());
    if (ISwndContainer* container = owner->GetContainer()) container->ToHostCoordinates(&clip);
    return clip;
}

RECT SCaret::InvertOnto(IRenderTarget* target, int x, int y) {
    RECT caret{x, y, x + size_.cx, y + size_.cy};
    RECT drawn = Intersection(caret, VisibleClip());
    if (!target || !bitmapTarget_ || drawn.right <= drawn.left) return RECT{};
    // The source offset skips the part cut off: with x 10 and a clip starting at 14, copying
    // starts at column 4.
    target->BitBlt(&drawn, bitmapTarget_, drawn.left - x, drawn.top - y, DSTINVERT);
    return drawn;
}

}  // namespace LOOM
