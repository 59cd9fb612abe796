// Animated showing and hiding. A translucent host has no system animation to lean on, so it
// animates its own layered image in steps of 10 ms.
#include "SApplication.h"
#include "SHostWnd.h"

namespace LOOM {

namespace {

constexpr DWORD kStepMs = 10;
constexpr DWORD kAnimationKinds = AW_SLIDE | AW_CENTER | AW_BLEND;

struct Frame {
    RECT visible;
    POINT source;
};

// The visible part after step i of n, and where in the cache its content starts: the content
// stays attached to the edge that moves.
Frame SlideFrame(DWORD flags, BOOL hiding, int width, int height, int step, int n) {
    RECT vis{0, 0, width, height};
    const int dx = width / n * step;
    const int dy = height / n * step;
    if (hiding) {
        if (flags & AW_HOR_POSITIVE) vis.left += dx;
        if (flags & AW_HOR_NEGATIVE) vis.right -= dx;
        if (flags & AW_VER_POSITIVE) vis.top += dy;
        if (flags & AW_VER_NEGATIVE) vis.bottom -= dy;
    } else {
        if (flags & AW_HOR_POSITIVE) vis.right = dx;
        if (flags & AW_HOR_NEGATIVE) vis.left = width - dx;
        if (flags & AW_VER_POSITIVE) vis.bottom = dy;
        if (flags & AW_VER_NEGATIVE) vis.top = height - dy;
    }
    const int visWidth = vis.right - vis.left;
    const int visHeight = vis.bottom - vis.top;
    const BOOL horizontalFromRight = hiding ? (flags & AW_HOR_NEGATIVE) != 0 : (flags & AW_HOR_POSITIVE) != 0;
    const BOOL verticalFromBottom = hiding ? (flags & AW_VER_NEGATIVE) != 0 : (flags & AW_VER_POSITIVE) != 0;
    return Frame{vis, POINT{horizontalFromRight ? width - visWidth : 0, verticalFromBottom ? height - visHeight : 0}};
}

RECT CenterFrame(BOOL hiding, int width, int height, int step, int n) {
    const int dx = width / (2 * n) * step;
    const int dy = height / (2 * n) * step;
    if (hiding) return RECT{dx, dy, width - dx, height - dy};
    return RECT{width / 2 - dx, height / 2 - dy, width / 2 + dx, height / 2 + dy};
}

}  // namespace

BOOL SHostWnd::AnimateHostWindow(DWORD time, DWORD flags) {
    if (!IsTranslucent()) return ::AnimateWindow(GetHwnd(), time, flags);
    const BOOL hiding = (flags & AW_HIDE) != 0;
    // Without an animation kind nothing changes: a shown window would otherwise stay fully
    // transparent.
    if (!(flags & kAnimationKinds) || !cache_) return FALSE;

    RECT client{};
    ::GetClientRect(GetHwnd(), &client);
    const int width = client.right;
    const int height = client.bottom;
    IRenderFactory* factory = SApplication::GetSingletonPtr()->GetRenderFactory();
    IRenderTarget* frame = nullptr;
    if (!factory || !factory->CreateRenderTarget(&frame, width, height)) return FALSE;

    RequestFullRepaint();
    needFullRepaint_ = FALSE;
    needRepaint_ = FALSE;
    PaintInvalidRegion();

    // Below 10 ms there is no step: the window changes at once.
    const int n = static_cast<int>(time / kStepMs);
    const BYTE alpha = attr_.GetAlpha();
    auto present = [&](IRenderTarget* source, BYTE a) {
        UpdateLayered(source, a, nullptr);
        ::Sleep(kStepMs);
    };
    auto drawFrame = [&](const RECT& vis, POINT source) {
        frame->ClearRect(&client, 0);
        if (!IsRectEmpty(&vis)) frame->BitBlt(&vis, cache_, source.x, source.y, SRCCOPY);
        present(frame, alpha);
    };

    if (!hiding) {
        frame->ClearRect(&client, 0);
        UpdateLayered(frame, alpha, nullptr);
        const UINT show = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | ((flags & AW_ACTIVATE) ? 0 : SWP_NOACTIVATE);
        ::SetWindowPos(GetHwnd(), nullptr, 0, 0, 0, 0, show);
    }
    for (int step = 1; step <= n; ++step) {
        if (flags & AW_SLIDE) {
            const Frame f = SlideFrame(flags, hiding, width, height, step, n);
            drawFrame(f.visible, f.source);
        } else if (flags & AW_CENTER) {
            const RECT vis = CenterFrame(hiding, width, height, step, n);
            drawFrame(vis, POINT{vis.left, vis.top});
        } else {
            const int fall = 255 / n * step;
            present(cache_, static_cast<BYTE>(hiding ? 255 - fall : fall));
        }
    }
    if (hiding) {
        ::ShowWindow(GetHwnd(), SW_HIDE);
    } else {
        UpdateLayered(cache_, alpha, nullptr);
    }
    frame->Release();
    return TRUE;
}

}  // namespace LOOM
