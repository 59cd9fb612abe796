// The window element's invalidation and painting: recording what must be repainted, painting
// a subtree in drawing order (caches, layers, window regions, client clipping), render
// targets for painting outside the host's paint cycle, and the paint state.
#include "SLog.h"
#include "SWindow.h"

namespace LOOM {

namespace {

// Compared with a strict greater-than, so a side of 16384 pixels is accepted and 16385 is refused.
constexpr int kMaxOffscreenSide = 16384;

// Tests the half-open range from first up to but not including end. The unsigned comparison turns
// an end of -1 into 0xFFFFFFFF, which makes it an open end: InRange(5, 0, -1) holds, while
// InRange(5, 0, 5) does not.
bool InRange(int number, int first, int end) {
    return static_cast<UINT>(number) >= static_cast<UINT>(first) && static_cast<UINT>(number) < static_cast<UINT>(end);
}

// Returns null when there is no factory or creation fails. With a null rect the region is left as
// the factory made it, ready for rectangles to be added.
SRefPtr<IRegion> NewRegion(IRenderFactory* factory, const RECT* rect) {
    SRefPtr<IRegion> region;
    IRegion* made = nullptr;
    if (factory && factory->CreateRegion(&made)) region.Attach(made);
    if (region && rect) region->CombineRect(rect, RGN_COPY);
    return region;
}

// An off-screen target of the window's size, drawn with the window's coordinates; null (and
// logged) for a size no window can sensibly have.
bool SizeOffscreen(SRefPtr<IRenderTarget>& slot, IRenderFactory* factory, const RECT& rect) {
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width > kMaxOffscreenSide || height > kMaxOffscreenSide) {
        LOOM_LOG(kLogError, "LOOM::SWindow::HandleSize", "window of %d x %d pixels gets no off-screen target", width,
                 height);
        // Dropping the old target keeps a bitmap of an earlier size from being painted as if it
        // fitted the window.
        slot = nullptr;
        return false;
    }
    if (!slot) {
        IRenderTarget* made = nullptr;
        if (!factory || !factory->CreateRenderTarget(&made, width, height)) return false;
        slot.Attach(made);
    } else {
        slot->Resize(SIZE{width, height});
    }
    // Shifts the origin so painting code can keep using the window's own coordinates: for a window
    // at (100, 50) the origin becomes (-100, -50), and a point drawn at (100, 50) lands on pixel
    // (0, 0).
    slot->SetViewportOrg(POINT{-rect.left, -rect.top});
    return true;
}

}  // namespace

// True only when all four edges are zero. An empty rectangle elsewhere, such as {5, 5, 5, 5}, does
// not count.
BOOL IsNullRect(const RECT* rect) { return !rect->left && !rect->top && !rect->right && !rect->bottom; }

// Paint state.

void SWindow::PreparePaint(IRenderTarget* target, PaintState& state) {
    int part = StatePart(state_);
    if (IFont* font = style_.GetTextFont(part)) {
        IRenderObj* old = nullptr;
        target->SelectObject(font, &old);
        state.oldFont.Attach(old);
    }
    COLORREF colour = style_.GetTextColor(part);
    // 0xFFFFFF marks a colour that is not set, here and for the background and border colours, so
    // such a style leaves the inherited text colour in place.
    if (colour != 0xFFFFFF) state.oldTextColor = target->SetTextColor(colour);
}

void SWindow::FinishPaint(IRenderTarget* target, PaintState& state) {
    if (state.oldFont) target->SelectObject(state.oldFont);
    if (state.oldTextColor != 0xFFFFFF) target->SetTextColor(state.oldTextColor);
}

// Recurses to the root before applying anything, so settings go on from the outermost window
// inwards and the nearest one wins. The local state is dropped without FinishPaint: the fonts and
// colours are meant to stay selected for the drawing that follows.
void SWindow::PreparePaintChain(IRenderTarget* target) {
    if (parent_) parent_->PreparePaintChain(target);
    PaintState state;
    PreparePaint(target, state);
}

void SWindow::RenderText(IRenderTarget* target, const wchar_t* text, int length, RECT* rect, UINT format) {
    target->DrawText(text, length, rect, format);
}

void SWindow::PaintFocus(IRenderTarget* target) {
    if (!IsFocusable() || !(attrBits_ & kAttrDrawFocusRect)) return;
    RECT area = GetTextArea();
    DrawFocusFrame(target, &area);
}

void SWindow::DrawFocusFrame(IRenderTarget* target, const RECT* rect) {
    IPen* pen = nullptr;
    if (FAILED(target->CreatePen(PS_DOT, 0xFF585858, 1, &pen)) || !pen) return;
    IRenderObj* old = nullptr;
    target->SelectObject(pen, &old);
    RECT frame = *rect;
    // Draws the frame two pixels inside the given rectangle: {10, 10, 110, 40} becomes {12, 12,
    // 108, 38}.
    InflateRect(&frame, -2, -2);
    target->DrawRectangle(&frame);
    // The previous object comes back as a raw pointer that owns a reference, so it is reselected
    // and then released by hand. This also takes the pen off the target before the pen is
    // released.
    if (old) {
        target->SelectObject(old);
        old->Release();
    }
    pen->Release();
}

// Message handlers that paint.

void SWindow::HandleSize(UINT, SIZE size) {
    IRenderFactory* factory = RenderFactory();
    // A resized cache no longer matches the window, so it must be redrawn. The layer needs no such
    // flag because PaintSubtree clears and repaints it on each pass.
    if (UsesCache() && SizeOffscreen(cacheTarget_, factory, rect_)) attrBits_ |= kAttrCacheDirty;
    if (IsLayered()) SizeOffscreen(layerTarget_, factory, rect_);
    EventSwndSize args(this);
    args.width_ = size.cx;
    args.height_ = size.cy;
    FireEvent(&args);
}

void SWindow::HandlePaint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    TStringT<wchar_t> text = GetWindowText(FALSE);
    if (!text.IsEmpty()) {
        RECT area = GetTextArea();
        RenderText(target, text, text.GetLength(), &area, GetTextFormat());
    }
    if (IsFocused()) PaintFocus(target);
    FinishPaint(target, state);
}

BOOL SWindow::HandleEraseBackground(IRenderTarget* target) {
    if (!target) return TRUE;
    RECT client = GetClientArea();
    if (skin_) {
        int part = StatePart(state_);
        // A skin with fewer parts than the window has states falls back to its first part.
        if (part >= skin_->GetPartCount()) part = 0;
        skin_->DrawPart(target, &client, part);
    } else if (style_.GetBkgndColor() != 0xFFFFFF) {
        target->FillSolidRect(&client, style_.GetBkgndColor());
    }
    return TRUE;
}

void SWindow::HandleNcPaint(IRenderTarget* target) {
    if (!target || (state_ & WndState_Invisible)) return;
    RECT margin = style_.GetMarginRect();
    if (IsNullRect(&margin)) return;
    RECT client = GetClientArea();
    // Cutting the client area out of the clip lets the skin or colour below be drawn over the
    // whole window rectangle while changing only the frame.
    target->PushClipRect(&client, RGN_DIFF);
    if (ncSkin_) {
        int part = (state_ & WndState_Hover) ? 1 : 0;
        if (part >= ncSkin_->GetPartCount()) part = 0;
        ncSkin_->DrawPart(target, &rect_, part);
    } else if (style_.GetBorderColor() != 0xFFFFFF) {
        target->FillSolidRect(&rect_, style_.GetBorderColor());
    }
    target->PopClip();
}

// Invalidation.

void SWindow::Invalidate() {
    RECT client = GetClientArea();
    AddDirtyRect(&client, TRUE);
}

// A null rect stands for the whole window including its frame, whereas Invalidate covers the
// client area alone.
void SWindow::InvalidateArea(const RECT* rect) { AddDirtyRect(rect ? rect : &rect_, TRUE); }

void SWindow::AddDirtyRect(const RECT* rect, BOOL fromThis) {
    // Set before the early returns, so a window changed while hidden or locked still redraws its
    // cache the next time it paints.
    if (fromThis) attrBits_ |= kAttrCacheDirty;
    if ((state_ & WndState_Invisible) || IsUpdateLocked()) return;
    RECT dirty;
    if (!IntersectRect(&dirty, rect, &rect_)) return;
    // What lies behind a blended window shows through and must be repainted too, so the area is
    // passed up to the parent, or to the container at the root. FALSE leaves the parent's cache
    // valid, since that cache holds only the parent's own drawing.
    if (style_.IsBkgndBlend()) {
        if (parent_) parent_->AddDirtyRect(&dirty, FALSE);
        else if (container_) container_->InvalidateArea(&dirty);
        return;
    }
    if (!invalidRegion_) invalidRegion_ = NewRegion(RenderFactory(), nullptr);
    if (!invalidRegion_) return;
    invalidRegion_->CombineRect(&dirty, RGN_OR);
    if (container_) SendMessageW(container_->GetHostWindow(), UM_UPDATESWND, handle_, 0);
}

// Paints the pending area at once, without waiting for the host's paint cycle: the window's
// background and content first, then whatever lies above it. Blended windows are left out because
// AddDirtyRect sends their areas upwards instead of collecting them here.
void SWindow::UpdateNow() {
    if (style_.IsBkgndBlend() || !invalidRegion_ || invalidRegion_->IsEmpty()) return;
    RECT box;
    invalidRegion_->GetRgnBox(&box);
    // The pending region is taken out before any handler runs, so areas invalidated during
    // painting gather in a new region and are not lost. A hidden window's pending area is
    // discarded by the same step.
    SRefPtr<IRegion> region(invalidRegion_.Get());
    invalidRegion_ = nullptr;
    if (state_ & WndState_Invisible) return;
    IRenderTarget* target = AcquireRenderTarget(&box, OLEDC_OFFSCREEN, TRUE);
    if (!target) return;
    target->PushClipRegion(region, RGN_AND);
    SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target));
    SendSwndMessage(WM_PAINT, reinterpret_cast<WPARAM>(target));
    PaintForeground(target, &box);
    target->PopClip();
    ReturnRenderTarget(target);
}

// Render targets obtained from a window.

IRenderTarget* SWindow::AcquireRenderTarget(const RECT* rect, UINT mode, BOOL clientArea) {
    RECT area = clientArea ? GetClientArea() : rect_;
    if (rect) IntersectRect(&area, &area, rect);
    SRefPtr<IRegion> region = NewRegion(RenderFactory(), &area);
    return region ? AcquireRegionRenderTarget(mode, region) : nullptr;
}

// Narrows the caller's region in place to what the ancestors' client areas leave visible, then
// returns a target clipped to it. A successful call must be matched by ReturnRenderTarget on the
// same window, which pops the clip and finishes the output.
IRenderTarget* SWindow::AcquireRegionRenderTarget(UINT mode, IRegion* region) {
    if (!container_ || !region) return nullptr;
    RECT box;
    region->GetRgnBox(&box);
    for (SWindow* ancestor = parent_; ancestor; ancestor = ancestor->parent_) {
        RECT client = ancestor->GetClientArea();
        IntersectRect(&box, &box, &client);
    }
    region->CombineRect(&box, RGN_AND);
    region->GetRgnBox(&box);

    SWindow* layered = GetLayeredAncestor();
    DropPaintTarget();
    // There is one record per window, so a second acquire before the return replaces the first
    // one's box, mode and region.
    paintTarget_ = PaintTargetRecord{box, mode, region};
    // The painting ranges below compare zOrder_ values, so the numbering must be brought up to
    // date first.
    container_->BuildWndTreeZorder();
    IRenderTarget* target = layered ? layered->GetLayerRenderTarget() : container_->BeginPaintTarget(&box, mode);
    if (!target) {
        DropPaintTarget();
        return nullptr;
    }
    target->PushClipRegion(region, RGN_COPY);
    // In this mode everything below the window is painted now and everything above it on return.
    // For a window with order 7, orders 0 to 6 are drawn here and 8 onwards in ReturnRenderTarget.
    if (mode == OLEDC_PAINTBKGND) {
        target->ClearRect(&box, 0);
        SWindow* painter = layered ? layered : GetRoot();
        painter->PaintTreeFrom(target, region, 0, zOrder_);
    }
    PreparePaintChain(target);
    return target;
}

void SWindow::ReturnRenderTarget(IRenderTarget* target) {
    if (!paintTarget_ || !target || !container_) return;
    // The record is moved out and the member cleared before painting starts, so a handler that
    // acquires a target meanwhile cannot overwrite the values used here.
    const PaintTargetRecord record = std::move(*paintTarget_);
    paintTarget_.reset();
    SWindow* layered = GetLayeredAncestor();
    SWindow* root = GetRoot();
    if (record.mode == OLEDC_PAINTBKGND) (layered ? layered : root)->PaintSubtree(target, record.region, zOrder_ + 1, -1);
    target->PopClip();
    if (!layered) {
        // Without a layer the caller drew on the container's own target, so ending it is enough.
        // With one, the drawing has so far reached only the layer's bitmap and must be combined
        // with the windows around it.
        container_->EndPaintTarget(target, &record.box, record.mode);
    } else if (record.mode != OLEDC_NODRAW) {
        int resume = layered->ResumeOrderAfter();
        IRenderTarget* screen = container_->BeginPaintTarget(&record.box, OLEDC_OFFSCREEN);
        if (screen) {
            screen->PushClipRegion(record.region, RGN_AND);
            screen->ClearRect(&record.box, 0);
            // Rebuilds the area in three steps: what is below the layer, the layer with its alpha,
            // and what is above. With the layered window at order 4, its subtree ending at 6 and
            // the next window at 7, this paints 0 to 3, blends the layer, then paints from 7 on.
            root->PaintSubtree(screen, record.region, 0, layered->zOrder_);
            screen->AlphaBlend(&record.box, layered->layerTarget_, &record.box, layered->style_.GetAlpha());
            if (resume != -1) root->PaintSubtree(screen, record.region, resume, -1);
            screen->PopClip();
            container_->EndPaintTarget(screen, &record.box, OLEDC_OFFSCREEN);
        }
    }
}

void SWindow::DropPaintTarget() { paintTarget_.reset(); }

// Finds the first order after this window's entire subtree by climbing until some window has a
// next sibling. Returns -1 when nothing follows in the tree.
int SWindow::ResumeOrderAfter() const {
    for (const SWindow* window = this; window; window = window->parent_) {
        if (window->nextSibling_) return window->nextSibling_->zOrder_;
    }
    return -1;
}

// The search starts with the window itself, so a layered window is its own layered ancestor.
SWindow* SWindow::GetLayeredAncestor() {
    for (SWindow* window = this; window; window = window->parent_) {
        if (window->IsLayered()) return window;
    }
    return nullptr;
}

IRenderTarget* SWindow::GetLayerRenderTarget() {
    if (!layerTarget_) {
        IRenderTarget* made = nullptr;
        IRenderFactory* factory = RenderFactory();
        if (factory && factory->CreateRenderTarget(&made, 0, 0)) layerTarget_.Attach(made);
    }
    return layerTarget_;
}

// Painting a subtree.

void SWindow::PaintTree(IRenderTarget* target, IRegion* region) { PaintSubtree(target, region, 0, -1); }

// PaintSubtree applies fonts and colours from its starting window downwards only. Preparing the
// chain first supplies what that window inherits from its ancestors.
void SWindow::PaintTreeFrom(IRenderTarget* target, IRegion* region, int first, int end) {
    PreparePaintChain(target);
    PaintSubtree(target, region, first, end);
}

SWindow* SWindow::DeepestLastDescendant() {
    SWindow* window = this;
    while (window->lastChild_) window = window->lastChild_;
    return window;
}

// Paints the windows of this subtree whose order lies in [first, end): the window's own content,
// its children, then its frame, so the frame ends up on top. A hidden window hides its whole
// subtree.
void SWindow::PaintSubtree(IRenderTarget* target, IRegion* region, int first, int end) {
    if (state_ & WndState_Invisible) return;
    // A null or empty region means no limit, not nothing to paint; the window's full rectangle is
    // then used as the box.
    bool noRegion = !region || region->IsEmpty();
    RECT box = rect_;
    if (!noRegion) region->GetRgnBox(&box);
    RECT client = GetClientArea();
    RECT both;
    UnionRect(&both, &box, &client);
    // The union equals the client area only when the box adds nothing to it. With client {10, 10,
    // 90, 90}, a box {20, 20, 50, 50} leaves it unchanged and the frame is skipped, while {0, 0,
    // 50, 50} enlarges it and the frame is painted.
    bool insideClient = EqualRect(&both, &client) != FALSE;

    IRenderTarget* outer = target;
    bool onLayer = false, layerClip = false;
    // When the target already is this window's layer, as it is for drawing acquired through
    // AcquireRegionRenderTarget, painting goes straight on; otherwise the layer would be blended
    // onto itself.
    if (IsLayered() && GetLayerRenderTarget() && target != layerTarget_) {
        IRenderTarget* layer = layerTarget_;
        // The font and text colour in effect carry over to the layer, so children inherit the same
        // settings as without one. The font is handed back after the blend at the end.
        SRefPtr<IRenderObj> font(outer->GetCurrentObject(OT_FONT));
        outer->SelectDefaultObject(OT_FONT);
        if (font) layer->SelectObject(font);
        layer->SetTextColor(outer->GetTextColor());
        if (!noRegion) {
            layer->PushClipRegion(region, RGN_COPY);
            layerClip = true;
        }
        layer->ClearRect(&rect_, 0);
        target = layer;
        onLayer = true;
    }

    bool regionClip = false, clientClip = false;
    if (windowRegion_) {
        // The window region is stored relative to the window's corner. It is moved to the window's
        // position for the push and straight back, so the stored coordinates stay relative; for a
        // window at (100, 50), its point (0, 0) clips at (100, 50).
        POINT offset{rect_.left, rect_.top};
        windowRegion_->Offset(offset);
        target->PushClipRegion(windowRegion_, RGN_AND);
        windowRegion_->Offset(POINT{-offset.x, -offset.y});
        regionClip = true;
    }
    if (ClipsToClient()) {
        target->PushClipRect(&client, RGN_AND);
        clientClip = true;
    }

    if (InRange(zOrder_, first, end) && (noRegion || region->RectInRegion(&client))) PaintSelf(target);

    // Applied after the window's own content and kept during the loop, so children inherit this
    // window's font and colour.
    PaintState state;
    PreparePaint(target, state);
    for (SWindow* child = firstChild_; child;) {
        SWindow* next = child->nextSibling_;
        // Siblings are in ascending order, so the first child at or beyond the end finishes the
        // loop.
        if (static_cast<UINT>(child->zOrder_) >= static_cast<UINT>(end)) break;
        // Skips subtrees that end before first. With first 8 and siblings at 3 and 6, the subtree
        // at 3 can reach 5 at most and is skipped. A last child has no next sibling to compare
        // with, so its deepest last descendant decides. A child below first whose descendants
        // reach the range is still entered, and InRange keeps it from painting itself.
        if (static_cast<UINT>(child->zOrder_) < static_cast<UINT>(first)) {
            if (next) {
                if (static_cast<UINT>(next->zOrder_) <= static_cast<UINT>(first)) {
                    child = next;
                    continue;
                }
            } else if (static_cast<UINT>(child->DeepestLastDescendant()->zOrder_) < static_cast<UINT>(first)) {
                break;
            }
        }
        child->PaintSubtree(target, region, first, end);
        child = next;
    }
    FinishPaint(target, state);

    // The clips must come off before the frame is painted, since the client clip would hide it.
    // They are popped in the reverse order of the pushes.
    if (clientClip) target->PopClip();
    if (regionClip) target->PopClip();

    if (InRange(zOrder_, first, end) && !insideClient && (noRegion || region->RectInRegion(&rect_))) {
        PaintNonClient(target);
    }

    if (onLayer) {
        if (layerClip) target->PopClip();
        // The finished layer, children and frame included, is blended once, so overlapping parts
        // of the subtree do not show through one another.
        outer->AlphaBlend(&rect_, target, &rect_, style_.GetAlpha());
        SRefPtr<IRenderObj> font(target->GetCurrentObject(OT_FONT));
        target->SelectDefaultObject(OT_FONT);
        if (font) outer->SelectObject(font);
    }
}

// Without a cache the window's handlers draw straight onto the target. With one they run only
// while the cache is dirty, and later paints just blend the stored bitmap.
void SWindow::PaintSelf(IRenderTarget* target) {
    if (!UsesCache()) {
        SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target));
        SendSwndMessage(WM_PAINT, reinterpret_cast<WPARAM>(target));
        return;
    }
    if (!cacheTarget_) return;
    IRenderTarget* cache = cacheTarget_;
    if (attrBits_ & kAttrCacheDirty) {
        cache->ClearRect(&rect_, 0);
        IRenderObj* oldFont = nullptr;
        // The cache is a separate target, so the inherited font and colour have to be copied to it
        // before the handlers run.
        if (IRenderObj* font = target->GetCurrentObject(OT_FONT)) cache->SelectObject(font, &oldFont);
        cache->SetTextColor(target->GetTextColor());
        SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(cache));
        SendSwndMessage(WM_PAINT, reinterpret_cast<WPARAM>(cache));
        if (oldFont) {
            cache->SelectObject(oldFont);
            oldFont->Release();
        }
        cache->SetTextColor(target->GetTextColor());
        attrBits_ &= ~kAttrCacheDirty;
    }
    RECT clip, visible;
    target->GetClipBox(&clip);
    if (IntersectRect(&visible, &rect_, &clip)) {
        // A layered window is blended here at full strength because its alpha is applied when the
        // layer is blended. Using it twice would turn an alpha of 128 into roughly 64.
        target->AlphaBlend(&visible, cache, &visible, IsLayered() ? 255 : style_.GetAlpha());
    }
}

void SWindow::PaintNonClient(IRenderTarget* target) {
    RECT client = GetClientArea();
    if (EqualRect(&rect_, &client)) return;
    POINT offset{rect_.left, rect_.top};
    if (!UsesCache()) {
        if (windowRegion_) {
            windowRegion_->Offset(offset);
            target->PushClipRegion(windowRegion_, RGN_AND);
            windowRegion_->Offset(POINT{-offset.x, -offset.y});
        }
        SendSwndMessage(WM_NCPAINT, reinterpret_cast<WPARAM>(target));
        if (windowRegion_) target->PopClip();
        return;
    }
    if (!cacheTarget_) return;
    // The frame is redrawn into the cache on each call, whatever the dirty flag says, because that
    // flag covers only the erase and paint messages.
    SendSwndMessage(WM_NCPAINT, reinterpret_cast<WPARAM>(cacheTarget_.Get()));
    int saved = 0;
    target->SaveClip(&saved);
    // The client area is already on the target from PaintSelf; excluding it keeps those pixels
    // from being blended a second time.
    target->ExcludeClipRect(&client);
    if (windowRegion_) {
        windowRegion_->Offset(offset);
        target->PushClipRegion(windowRegion_, RGN_AND);
        windowRegion_->Offset(POINT{-offset.x, -offset.y});
    }
    target->AlphaBlend(&rect_, cacheTarget_, &rect_, IsLayered() ? 255 : style_.GetAlpha());
    // Undoes the exclusion and the window region's clip together, so no separate pop is needed.
    target->RestoreClip(saved);
}

// Clears the area and paints the windows ordered before this one, so it must run before the window
// draws anything itself.
void SWindow::PaintBackground(IRenderTarget* target, const RECT* rect) {
    RECT area = rect_;
    if (rect) IntersectRect(&area, &area, rect);
    target->PushClipRect(&area, RGN_AND);
    target->ClearRect(&area, 0);
    if (container_) container_->BuildWndTreeZorder();
    // If no region can be made, PaintSubtree takes the null as no limit, and the rectangle pushed
    // above still confines the drawing.
    SRefPtr<IRegion> region = NewRegion(RenderFactory(), &area);
    GetRoot()->PaintTreeFrom(target, region, 0, zOrder_);
    target->PopClip();
}

// What lies above the window is painted over what the window just drew; clearing the area
// first, as the background does, would wipe the window's own paint.
void SWindow::PaintForeground(IRenderTarget* target, const RECT* rect) {
    RECT area = rect_;
    if (rect) IntersectRect(&area, &area, rect);
    target->PushClipRect(&area, RGN_AND);
    if (container_) container_->BuildWndTreeZorder();
    SRefPtr<IRegion> region = NewRegion(RenderFactory(), &area);
    GetRoot()->PaintTreeFrom(target, region, zOrder_ + 1, -1);
    target->PopClip();
}

// Like PaintForeground but starting from the parent, so windows above this one that lie outside
// the parent's subtree are not painted.
void SWindow::PaintForegroundInParent(IRenderTarget* target, const RECT* rect) {
    if (!parent_) return;
    RECT area = rect_;
    if (rect) IntersectRect(&area, &area, rect);
    target->PushClipRect(&area, RGN_AND);
    if (container_) container_->BuildWndTreeZorder();
    SRefPtr<IRegion> region = NewRegion(RenderFactory(), &area);
    parent_->PaintTreeFrom(target, region, zOrder_ + 1, -1);
    target->PopClip();
}

void SWindow::RedrawNonClient() {
    RECT client = GetClientArea();
    if (EqualRect(&rect_, &client)) return;
    SRefPtr<IRegion> region = NewRegion(RenderFactory(), &rect_);
    if (!region) return;
    // Leaves just the frame, the window rectangle minus the client area, so the repaint below does
    // not touch the content.
    region->CombineRect(&client, RGN_DIFF);
    if (windowRegion_) {
        POINT offset{rect_.left, rect_.top};
        windowRegion_->Offset(offset);
        region->CombineRgn(windowRegion_, RGN_AND);
        windowRegion_->Offset(POINT{-offset.x, -offset.y});
    }
    IRenderTarget* target = AcquireRegionRenderTarget(OLEDC_OFFSCREEN, region);
    if (!target) return;
    PaintBackground(target, &rect_);
    SendSwndMessage(WM_NCPAINT, reinterpret_cast<WPARAM>(target));
    PaintForeground(target, &rect_);
    ReturnRenderTarget(target);
}

// Cache and layer.

BOOL SWindow::UsesCache() const {
    // Translucency without a layer needs a cache too, because PaintSelf can apply an alpha only by
    // blending a finished bitmap.
    return (attrBits_ & kAttrCache) || (!IsLayered() && style_.GetAlpha() < 255);
}

// Creates or frees the cache to match the current attributes and alpha. A new bitmap has no
// content yet, so it is marked dirty.
void SWindow::UpdateCacheMode() {
    if (UsesCache() && !cacheTarget_) {
        if (SizeOffscreen(cacheTarget_, RenderFactory(), rect_)) attrBits_ |= kAttrCacheDirty;
    } else if (!UsesCache()) {
        cacheTarget_ = nullptr;
    }
}

void SWindow::UpdateLayerMode() {
    if (IsLayered() && !layerTarget_) SizeOffscreen(layerTarget_, RenderFactory(), rect_);
    else if (!IsLayered()) layerTarget_ = nullptr;
}

}  // namespace LOOM
