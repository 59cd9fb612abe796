// A window with two scroll bars of its own, drawn in its non-client area between the margin
// and the client area with a scroll-bar skin. It keeps a scroll record per bar and turns
// presses, thumb drags, the wheel and the repeat timers into scroll codes; it moves nothing
// itself: lists, trees and text fields derive from it and follow the positions.
#pragma once

#include "SSkinScrollbar.h"
#include "SWindow.h"

namespace LOOM {

struct ScrollBarGeometry;

// Bar masks of ShowScrollBar and EnableScrollBar.
enum : int { SSB_NULL = 0, SSB_HORZ = 1, SSB_VERT = 2, SSB_BOTH = 3 };

class SPanel : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"div"; }

    SPanel();
    ~SPanel() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"div"; }
    int GetObjectKind() const override { return kObjectKindWindow; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    // The client area less the shown bars.
    RECT GetClientArea() const override;
    void GetClientArea(RECT* rect) const override;
    void ApplyColorize(COLORREF colour) override;
    // TRUE while a thumb is dragged, else for a point outside the inner client area.
    BOOL IsNonClientPoint(POINT point) const override;
    void ApplyScale(int scale) override;

    // Pixels one line step moves (the "scrollSpeed").
    virtual int GetScrollLineSize(BOOL vertical);
    // Applies a scroll code (SB_LINEUP ... SB_BOTTOM) to a bar; TRUE when the position changed.
    virtual BOOL OnScroll(BOOL vertical, UINT code, int position);

    // mask: SSB_HORZ, SSB_VERT or both.
    BOOL ShowScrollBar(int mask, BOOL show);
    BOOL EnableScrollBar(int mask, BOOL enable);
    BOOL HasScrollBar(BOOL vertical) const;
    BOOL IsScrollBarEnabled(BOOL vertical) const;
    // Stores the range and pulls the position into [min, max + 1 - page].
    BOOL SetScrollRange(BOOL vertical, int min, int max, BOOL repaint);
    // Clamps into [nMin, nMax - nPage + 1], stores, then OnScroll(SB_THUMBPOSITION).
    BOOL SetScrollPos(BOOL vertical, int position, BOOL repaint);
    int GetScrollPos(BOOL vertical) const;
    const SCROLLINFO& GetScrollInfo(BOOL vertical) const { return vertical ? siVer_ : siHoz_; }
    // The bar thickness in pixels at the window's scale.
    int GetScrollBarWidth() const;
    // Repaints the host at once, at most every updateInterval ms (content following a drag).
    void UpdateNow();

    // Geometry, in container coordinates: a bar's rectangle (empty when not shown), the
    // rectangle of one of its parts (SB part codes of the skin), and the part under a point
    // as a hit word (part in the low word, 0xFFFF none; vertical flag in the high word).
    RECT GetScrollBarRect(BOOL vertical) const;
    RECT GetSbPartRect(BOOL vertical, int part) const;
    DWORD HitTestScrollBar(POINT point) const;
    ISkinObj* GetScrollBarSkin() const { return sbSkin_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The wheel always scrolls the vertical bar; notches that move nothing go to the parent.
    LRESULT HandleMouseWheel(UINT message, WPARAM wParam, LPARAM lParam);

    // The repeat timers of a held arrow or page area.
    enum : char { kTimerFirstRepeat = 1, kTimerRepeat = 2 };
    enum : DWORD { kHitNone = 0xFFFF };

    SCROLLINFO siVer_{};
    SCROLLINFO siHoz_{};
    ISkinObj* sbSkin_ = nullptr;  // owned by the skin pool
    SLayoutSize arrowSize_;
    SLayoutSize barWidth_;
    SLayoutSize sbLeft_, sbRight_, sbTop_, sbBottom_;
    POINT dragStart_{};
    int dragging_ = 0;  // 0 none, 1 the vertical thumb, 2 the horizontal one
    DWORD hit_ = kHitNone;
    int dragStartPos_ = 0;
    int barsShown_ = SSB_NULL;
    int barsEnabled_ = SSB_BOTH;
    DWORD lastUpdate_ = 0;
    int updateInterval_ = 0;
    short wheelRemainder_ = 0;
    int scrollSpeed_ = 10;

private:
    ScrollBarGeometry Geometry(BOOL vertical) const;
    void PaintFrameAndBars(IRenderTarget* target);
    void PaintScrollBars(IRenderTarget* target);
    void PaintBar(IRenderTarget* target, BOOL vertical);
    int PartState(BOOL vertical, int part) const;
    void HandleNcPress(POINT point);
    void HandleNcRelease(POINT point);
    void HandleNcMouseMove(POINT point);
    void HandleNcMouseLeave();
    void HandleTimer(char id);
    void TrackThumb(POINT point);
    // Ends a press or a thumb drag: capture, timers and the tracked position.
    void FinishPress();
    int ArrowLength() const;
    BOOL BarEnabled(BOOL vertical) const;
    void InvalidateBar(BOOL vertical);
    void InvalidateHitBar(DWORD hit);
    SCROLLINFO& Info(BOOL vertical) { return vertical ? siVer_ : siHoz_; }

    BOOL pressing_ = FALSE;  // an arrow or page area is held
    int dragDelta_ = 0;      // pointer travel along the bar since the thumb was pressed
};

}  // namespace LOOM
