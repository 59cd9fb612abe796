// The host's painting: the tree is painted into the cache, only where it was invalidated, and
// the cache is presented to the window (or, translucent, handed over as the layered image).
#include <algorithm>
#include <vector>

#include "IToolTip.h"
#include "LayeredWindowApi.h"
#include "SApplication.h"
#include "SFontPool.h"
#include "SHostWnd.h"

namespace LOOM {

namespace {

RECT RectOfSize(int width, int height) { return RECT{0, 0, width, height}; }

}  // namespace

// Serves as the paint trigger of a translucent host: InvalidateNative marks this window, and its
// WM_PAINT makes the host paint. The update region is validated before OnPrint, so an invalidation
// made during painting stays pending and brings another WM_PAINT.
BOOL SDummyWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM, LPARAM, LRESULT& lResult, DWORD) {
    if (uMsg != WM_PAINT) return FALSE;
    PAINTSTRUCT ps{};
    ::BeginPaint(hWnd, &ps);
    ::EndPaint(hWnd, &ps);
    host_->OnPrint(nullptr, kPaintFromDummy);
    lResult = 0;
    return TRUE;
}

void SHostWnd::OnSize(UINT type, int width, int height) {
    // A minimised window's animations do not tick: its timeline timer need not wake it either.
    if (GetTimelineHandlerCount() > 0) {
        if (type == SIZE_MINIMIZED) {
            StopTimer(kTimerTimeline);
        } else {
            StartTimelineTimer();
        }
    }
    // Without an area there is nothing to lay out, and the cache keeps its last size.
    if (type == SIZE_MINIMIZED || width == 0 || height == 0) return;
    // While this is set, UpdateHostWindow refuses to paint, so a layout step cannot force out a
    // half-arranged tree.
    inSize_ = TRUE;
    // The cache must have the new size before the layout and the full repaint that rely on it.
    if (cache_) cache_->Resize(SIZE{width, height});
    const RECT rc = RectOfSize(width, height);
    ApplyLayoutRect(&rc);
    RequestFullRepaint();
    inSize_ = FALSE;
}

// Asks the system for a later WM_PAINT. For a translucent host the dummy window is marked as a
// whole, because its rectangles mean nothing to the host; the real area is kept in hostInvalid_.
void SHostWnd::InvalidateNative(const RECT* rect) {
    if (IsTranslucent()) {
        if (dummyWnd_.GetHwnd()) ::InvalidateRect(dummyWnd_.GetHwnd(), nullptr, FALSE);
    } else if (GetHwnd()) {
        ::InvalidateRect(GetHwnd(), rect, FALSE);
    }
}

void SHostWnd::InvalidateArea(const RECT* rect) {
    if (!GetHwnd() || !rect) return;
    // Areas add up here until PaintInvalidRegion takes them.
    if (hostInvalid_) hostInvalid_->CombineRect(rect, RGN_OR);
    needRepaint_ = TRUE;
    InvalidateNative(rect);
}

void SHostWnd::RequestFullRepaint() {
    needFullRepaint_ = TRUE;
    needRepaint_ = TRUE;
    // An empty region stands for the whole window in PaintInvalidRegion, so earlier partial areas
    // have to go.
    if (hostInvalid_) hostInvalid_->Clear();
    InvalidateNative(nullptr);
}

void SHostWnd::OnPaint() {
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(GetHwnd(), &ps);
    OnPrint(IsTranslucent() ? nullptr : dc, 0);
    ::EndPaint(GetHwnd(), &ps);
}

// Repaints the invalid part of the tree into the cache and returns its bounding box, clipped to
// the root. An empty region means the whole root. The cache must exist, which OnPrint checks.
RECT SHostWnd::PaintInvalidRegion() {
    PaintState state;
    PreparePaint(cache_, state);
    // Invalidations made while the tree paints wait for the next cycle.
    SRefPtr<IRegion> taken = hostInvalid_;
    if (IRenderFactory* factory = SApplication::GetSingletonPtr()->GetRenderFactory()) {
        // New invalidations collect in the fresh region, while taken keeps the old one alive for
        // this pass.
        IRegion* fresh = nullptr;
        if (factory->CreateRegion(&fresh)) hostInvalid_.Attach(fresh);
    }
    const RECT root = SWindow::GetWindowRect();
    RECT area = root;
    if (!taken || taken->IsEmpty()) {
        cache_->PushClipRect(&root, RGN_COPY);
    } else {
        RECT box{};
        taken->GetRgnBox(&box);
        IntersectRect(&area, &box, &root);
        cache_->PushClipRegion(taken, RGN_COPY);
    }
    // Clears old pixels together with their alpha, which translucent content would otherwise blend
    // onto again.
    cache_->ClearRect(&area, 0);
    if (caretDrawn_ && caret_) caret_->InvertOnto(cache_, caretPos_.x, caretPos_.y);
    BuildWndTreeZorder();
    PaintTree(cache_, taken);
    // Painting has covered the caret, so it is inverted back in, before the clip is removed, to
    // keep the cache in line with caretDrawn_.
    if (caretDrawn_ && caret_) caret_->InvertOnto(cache_, caretPos_.x, caretPos_.y);
    cache_->PopClip();
    FinishPaint(cache_, state);
    return area;
}

// Lets the queued windows paint themselves and widens area by what they touched. Under inPaint_,
// EndPaintTarget notes its rectangles in pendingPresents_ instead of presenting each one, so one
// Present covers them all.
void SHostWnd::RepaintQueuedWindows(RECT& area) {
    inPaint_ = TRUE;
    // The queue is copied and emptied first, since a window may queue itself again while it
    // updates; that entry waits for the next cycle.
    std::vector<SWND> queued;
    for (auto* node = pendingRepaints_.GetHeadNode(); node; node = SLinkedList<SWND>::Next(node)) queued.push_back(node->data_);
    pendingRepaints_.Clear();
    for (SWND handle : queued) {
        // A window destroyed since it was queued is no longer found and is skipped.
        if (SWindow* w = Lookup(handle)) w->UpdateNow();
    }
    for (auto* node = pendingPresents_.GetHeadNode(); node; node = SLinkedList<RECT>::Next(node)) {
        UnionRect(&area, &area, &node->data_);
    }
    pendingPresents_.Clear();
    inPaint_ = FALSE;
}

// Runs a whole paint cycle: layout, the invalid part of the tree, the queued windows, then the
// presentation. Layout comes first because it may invalidate more.
void SHostWnd::OnPrint(HDC dc, UINT mode) {
    if (!cache_) return;
    UpdateLayout();
    if (needFullRepaint_) {
        if (hostInvalid_) hostInvalid_->Clear();
        needFullRepaint_ = FALSE;
        needRepaint_ = TRUE;
    }
    RECT area{};
    if (needRepaint_) {
        // Reset before painting, so that an invalidation made meanwhile sets it again and is not
        // lost.
        needRepaint_ = FALSE;
        area = PaintInvalidRegion();
    } else if (hostInvalid_) {
        // The region holds an area but no repaint is due, as after DrawCaret on a translucent
        // host. The cache is already right there and just needs presenting.
        hostInvalid_->GetRgnBox(&area);
        hostInvalid_->Clear();
    }
    // A native paint presents the whole window; the dummy's presents only what changed.
    if (mode != kPaintFromDummy) area = SWindow::GetWindowRect();
    RepaintQueuedWindows(area);
    Present(dc, area);
}

void SHostWnd::Present(HDC dc, const RECT& area) {
    if (!cache_ || IsRectEmpty(&area)) return;
    if (IsTranslucent()) {
        UpdateLayered(cache_, attr_.GetAlpha(), &area);
        return;
    }
    // A host that is not translucent can be shown through a device context only.
    if (!dc) return;
    HDC cacheDc = cache_->GetDC(0);
    ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, cacheDc, area.left, area.top,
             SRCCOPY);
    cache_->ReleaseDC(cacheDc);
}

// Hands source to the system as the window's image, at the window's present position and size. The
// constant alpha is multiplied with the alpha of each pixel: 128 shows an opaque pixel at about
// half strength. A null dirty means the whole window.
void SHostWnd::UpdateLayered(IRenderTarget* source, BYTE alpha, const RECT* dirty) {
    RECT window{};
    ::GetWindowRect(GetHwnd(), &window);
    POINT dst{window.left, window.top};
    SIZE size{window.right - window.left, window.bottom - window.top};
    POINT src{0, 0};
    const RECT whole = RectOfSize(size.cx, size.cy);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    HDC sourceDc = source->GetDC(0);
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof(info);
    info.pptDst = &dst;
    info.psize = &size;
    info.hdcSrc = sourceDc;
    info.pptSrc = &src;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = dirty ? dirty : &whole;
    CallUpdateLayeredWindowIndirect(GetHwnd(), &info);
    source->ReleaseDC(sourceDc);
}

// Queues a window for RepaintQueuedWindows. Duplicates are dropped, and the first entry alone asks
// for a native paint, which then serves all those queued behind it.
LRESULT SHostWnd::OnUpdateSwnd(SWND window) {
    if (pendingRepaints_.Find(window)) return 0;
    if (pendingRepaints_.IsEmpty()) InvalidateNative(nullptr);
    pendingRepaints_.AddTail(window);
    return 0;
}

// Gives the caller a target of the size of rect for drawing outside the normal cycle. It must be
// returned through EndPaintTarget with the same rect and mode, which copies it back, restores the
// caret and releases it.
IRenderTarget* SHostWnd::BeginPaintTarget(const RECT* rect, UINT mode) {
    IRenderFactory* factory = SApplication::GetSingletonPtr()->GetRenderFactory();
    IRenderTarget* target = nullptr;
    if (!rect || !factory || !factory->CreateRenderTarget(&target, rect->right - rect->left, rect->bottom - rect->top)) {
        return nullptr;
    }
    // Shifts the origin so that the caller draws in host coordinates: with rect->left at 50, x =
    // 50 lands in column 0 of the target.
    target->SetViewportOrg(POINT{-rect->left, -rect->top});
    if (mode != OLEDC_NODRAW && cache_) {
        // Takes the caret out of the cache before the copy, or its inverted pixels would become
        // part of the content.
        if (caretDrawn_ && caret_) caret_->InvertOnto(cache_, caretPos_.x, caretPos_.y);
        target->BitBlt(rect, cache_, rect->left, rect->top, SRCCOPY);
    }
    return target;
}

void SHostWnd::EndPaintTarget(IRenderTarget* target, const RECT* rect, UINT mode) {
    if (!target) return;
    if (mode != OLEDC_NODRAW && rect && cache_) {
        cache_->BitBlt(rect, target, rect->left, rect->top, SRCCOPY);
        if (caretDrawn_ && caret_) caret_->InvertOnto(cache_, caretPos_.x, caretPos_.y);
        // Inside a paint cycle the rectangle is noted for the common Present; outside one it is
        // shown at once.
        if (inPaint_) {
            pendingPresents_.AddTail(*rect);
        } else if (GetHwnd()) {
            HDC dc = ::GetDC(GetHwnd());
            Present(dc, *rect);
            ::ReleaseDC(GetHwnd(), dc);
        }
    }
    target->Release();
}

BOOL SHostWnd::UpdateHostWindow() {
    if (inSize_) return FALSE;
    ::UpdateWindow(IsTranslucent() ? dummyWnd_.GetHwnd() : GetHwnd());
    return TRUE;
}

void SHostWnd::UpdateWindow() { UpdateHostWindow(); }

// The previous font is held in state, which keeps it alive until the paint is over.
void SHostWnd::PreparePaint(IRenderTarget* target, PaintState& state) {
    if (SFontPool* fonts = SFontPool::GetSingletonPtr()) {
        if (IFont* font = fonts->FindOrCreateFont(L"", scale_)) {
            IRenderObj* old = nullptr;
            target->SelectObject(font, &old);
            state.oldFont.Attach(old);
        }
    }
    state.oldTextColor = target->SetTextColor(0xFF000000);
}

// Selecting the default font releases the target from the one PreparePaint put in.
void SHostWnd::FinishPaint(IRenderTarget* target, PaintState&) { target->SelectDefaultObject(OT_FONT); }

// The caret.

BOOL SHostWnd::CreateCaret(SWND owner, HBITMAP bitmap, int width, int height) {
    // The native caret is created but kept hidden; the visible one is drawn into the cache by
    // SCaret.
    if (GetHwnd()) {
        ::CreateCaret(GetHwnd(), bitmap, width, height);
        ::HideCaret(GetHwnd());
    }
    // The old caret's pixels would otherwise stay in the cache.
    if (caretDrawn_) DrawCaret(TRUE);
    caretDrawn_ = FALSE;
    caret_ = MakeRef<SCaret>(owner, bitmap, width, height);
    return TRUE;
}

// DrawCaret merely flips pixels, so caretDrawn_ has to guard each call: without it, showing the
// caret twice would erase it.
BOOL SHostWnd::ShowCaret(BOOL show) {
    caretShown_ = show;
    if (show) {
        StartTimer(kTimerCaret, ::GetCaretBlinkTime());
        if (!caretDrawn_) {
            DrawCaret(FALSE);
            caretDrawn_ = TRUE;
        }
    } else {
        StopTimer(kTimerCaret);
        if (caretDrawn_) {
            DrawCaret(TRUE);
            caretDrawn_ = FALSE;
        }
    }
    return TRUE;
}

BOOL SHostWnd::SetCaretPos(int x, int y) {
    if (!caret_) return FALSE;
    ::SetCaretPos(x, y);
    if (caretShown_ && caretDrawn_) {
        // The old place must be inverted before caretPos_ changes, or the caret's image would stay
        // behind there.
        DrawCaret(TRUE);
        caretPos_ = POINT{x, y};
        DrawCaret(FALSE);
    } else {
        caretPos_ = POINT{x, y};
    }
    return TRUE;
}

// Called for each blink of the caret timer, and turns the caret from drawn to erased and back.
void SHostWnd::ToggleCaret() {
    DrawCaret(caretDrawn_);
    caretDrawn_ = !caretDrawn_;
}

void SHostWnd::DrawCaret(BOOL) {
    // Inversion: erasing and drawing are the same operation.
    if (!caret_ || !cache_) return;
    RECT touched = caret_->InvertOnto(cache_, caretPos_.x, caretPos_.y);
    if (IsRectEmpty(&touched)) return;
    if (!IsTranslucent()) {
        if (GetHwnd()) ::InvalidateRect(GetHwnd(), &touched, FALSE);
    } else if (dummyWnd_.GetHwnd()) {
        // The area is recorded without setting needRepaint_: the cache already holds the flipped
        // pixels, so OnPrint presents them without painting the tree.
        if (hostInvalid_) hostInvalid_->CombineRect(&touched, RGN_OR);
        ::InvalidateRect(dummyWnd_.GetHwnd(), nullptr, FALSE);
    }
}

// The tool tip.

void SHostWnd::UpdateTooltip() {
    if (!tooltip_) return;
    SWindow* hover = Lookup(GetHoverSwnd());
    // A tip is shown only over a tree window and with lastMouseKind_ at 0, so a press or the mouse
    // leaving removes it.
    if (lastMouseKind_ != 0 || !hover) {
        tooltip_->ClearTip();
        return;
    }
    WindowTipInfo info;
    const POINT pt{static_cast<short>(LOWORD(lastMouseLParam_)), static_cast<short>(HIWORD(lastMouseLParam_))};
    if (hover->QueryTipInfo(pt, &info)) {
        tooltip_->SetTip(TIPID{info.swnd, info.cookie}, info.rc, info.text, scale_);
    } else {
        tooltip_->ClearTip();
    }
}

}  // namespace LOOM
