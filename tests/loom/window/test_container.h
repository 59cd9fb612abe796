// A container for windows under test: it stands in for a host window. It numbers the tree
// in drawing order, collects invalid area, keeps focus, capture and hover, records the
// events that reach it, and paints its root into a bitmap of its own.
#pragma once

#include <windows.h>

#include <vector>

#include "ISwndContainer.h"
#include "SRefPtr.h"
#include "SWindow.h"

namespace window_test {

class TestContainer : public LOOM::ISwndContainer {
public:
    // A root window of width x height; host is the native window that timers and repaint
    // requests go to (null: none).
    TestContainer(int width, int height, HWND host = nullptr);
    ~TestContainer();

    LOOM::SWindow* Root() const { return root_; }
    LOOM::IRenderTarget* Target() const { return target_; }
    // Lays the tree out in the root's rectangle.
    void Layout();
    // Paints the area invalidated since the last paint; returns its bounding box.
    RECT PaintDirty();
    // As a host window repaints: the invalidated area cleared, then painted.
    RECT RepaintDirty();
    // Whether the point is in the area invalidated since the last paint.
    bool IsDirtyAt(POINT point) const { return dirty_->PtInRegion(point) != FALSE; }
    void PaintAll();
    // Every pixel of the bitmap, blue in bits 0-7 ... alpha 24-31.
    std::vector<uint32_t> Pixels() const;
    void FillPixels(uint32_t pixel);

    std::vector<int> events;   // ids of the events that reached the container
    std::vector<LOOM::SWND> eventSources;
    BOOL eventResult = FALSE;
    const wchar_t* context = L"";
    int scale = 100;
    LOOM::SWND hover = 0;

    // ISwndContainer.
    void OnTimelineTick() override {}
    BOOL RegisterDragDrop(LOOM::SWND, IDropTarget*) override { return FALSE; }
    BOOL RevokeDragDrop(LOOM::SWND) override { return FALSE; }
    BOOL OnWindowEvent(LOOM::EventArgs* args) override;
    HWND GetHostWindow() override { return host_; }
    const wchar_t* GetTranslatorContext() override { return context; }
    BOOL IsTranslucent() const override { return FALSE; }
    BOOL IsSendWheel2Hover() const override { return FALSE; }
    RECT GetContainerRect() const override { return root_->GetWindowRect(); }
    LOOM::IRenderTarget* BeginPaintTarget(const RECT*, UINT) override { return target_; }
    void EndPaintTarget(LOOM::IRenderTarget*, const RECT*, UINT) override {}
    void InvalidateArea(const RECT* rect) override;
    LOOM::SWND GetSwndCapture() override { return capture_; }
    BOOL ReleaseSwndCapture() override {
        capture_ = 0;
        return TRUE;
    }
    LOOM::SWND SetSwndCapture(LOOM::SWND window) override;
    void SetSwndFocus(LOOM::SWND window) override;
    LOOM::SWND GetHoverSwnd() override { return hover; }
    LOOM::SWND GetFocusSwnd() override { return focus_; }
    BOOL CreateCaret(LOOM::SWND, HBITMAP, int, int) override { return TRUE; }
    BOOL ShowCaret(BOOL) override { return TRUE; }
    BOOL SetCaretPos(int, int) override { return TRUE; }
    void UpdateWindow() override { PaintDirty(); }
    void UpdateTooltip() override { ++tooltipUpdates; }
    void ToHostCoordinates(RECT*) override {}
    LOOM::IAcceleratorMgr* GetAcceleratorMgr() override { return nullptr; }
    BOOL AddTimelineHandler(LOOM::ITimelineHandler*) override { return FALSE; }
    BOOL RemoveTimelineHandler(LOOM::ITimelineHandler*) override { return FALSE; }
    BOOL AddTrackMouseEvent(LOOM::SWND) override { return TRUE; }
    BOOL RemoveTrackMouseEvent(LOOM::SWND) override { return TRUE; }
    LOOM::SMessageLoop* GetMessageLoop() override { return nullptr; }
    void InvalidateWndTreeZorder() override { zorderStale_ = true; }
    void BuildWndTreeZorder() override;
    LOOM::IScriptModule* GetScriptModule() override { return nullptr; }
    int GetScale() const override { return scale; }

    int tooltipUpdates = 0;

private:
    HWND host_;
    LOOM::SRefPtr<LOOM::SWindow> root_;
    LOOM::SRefPtr<LOOM::IRenderTarget> target_;
    LOOM::SRefPtr<LOOM::IRegion> dirty_;
    LOOM::SWND capture_ = 0;
    LOOM::SWND focus_ = 0;
    bool zorderStale_ = true;
};

}  // namespace window_test
