// The container half of a host window or item panel, and the root of its window tree: routes
// the native window's input, focus and cursor messages to the windows, tracks hover, capture
// and focus, keeps the animation handlers and the mouse-tracking windows, and numbers the
// tree in drawing order.
#pragma once

#include <windows.h>

#include "CFocusManager.h"
#include "ISwndContainer.h"
#include "SDropTargetDispatcher.h"
#include "SLinkedList.h"
#include "SWindow.h"

namespace LOOM {

// The bit of SWindow::GetWantedKeys by which a window asks for the system keys (Alt+...).
constexpr UINT kWantSystemKeys = 0x80000000u;

class SwndContainerImpl : public ISwndContainer, public SWindow {
public:
    SwndContainerImpl();
    ~SwndContainerImpl() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"SwndContainerImpl"; }

    // ISwndContainer: the shared part.
    void OnTimelineTick() override;
    BOOL RegisterDragDrop(SWND window, IDropTarget* target) override;
    BOOL RevokeDragDrop(SWND window) override;
    SWND GetSwndCapture() override { return capture_; }
    BOOL ReleaseSwndCapture() override;
    SWND SetSwndCapture(SWND window) override;
    void SetSwndFocus(SWND window) override;
    SWND GetHoverSwnd() override { return hover_; }
    SWND GetFocusSwnd() override { return focusManager_.GetFocusedHwnd(); }
    void ToHostCoordinates(RECT*) override {}
    IAcceleratorMgr* GetAcceleratorMgr() override { return &focusManager_; }
    BOOL AddTimelineHandler(ITimelineHandler* handler) override;
    BOOL RemoveTimelineHandler(ITimelineHandler* handler) override;
    BOOL AddTrackMouseEvent(SWND window) override;
    BOOL RemoveTrackMouseEvent(SWND window) override;
    void InvalidateWndTreeZorder() override { zorderStale_ = TRUE; }
    void BuildWndTreeZorder() override;

    // The entry of the native window's input, focus, activation and cursor messages; the root's
    // message-handled flag tells afterwards whether a window took the message.
    virtual LRESULT DoFrameEvent(UINT message, WPARAM wParam, LPARAM lParam);

    CFocusManager& GetFocusManager() { return focusManager_; }
    SDropTargetDispatcher& GetDropTarget() { return dropTarget_; }
    int GetTimelineHandlerCount() const { return timelineHandlers_.GetCount(); }

protected:
    void OnKeyDown(WPARAM wParam, LPARAM lParam);
    void OnKeyEvent(UINT message, WPARAM wParam, LPARAM lParam);
    void OnMouseEvent(UINT message, WPARAM wParam, LPARAM lParam);
    void OnMouseWheel(UINT message, WPARAM wParam, LPARAM lParam);
    void OnMouseMove(WPARAM wParam, POINT point);
    void OnMouseLeave();
    LRESULT OnSetCursor(LPARAM lParam);

    // Sends to the window and makes its handled flag the root's.
    LRESULT Deliver(SWindow* window, UINT message, WPARAM wParam, LPARAM lParam);
    void TrackingPass(POINT point, BOOL leaving);
    void SendLeave(SWND window);
    void SendHover(SWND window, WPARAM wParam, LPARAM lParam);
    static SWindow* Lookup(SWND handle);

    SWND hover_ = 0;
    SWND capture_ = 0;
    BOOL ncHover_ = FALSE;
    CFocusManager focusManager_;
    SDropTargetDispatcher dropTarget_;
    BOOL zorderStale_ = TRUE;
    SLinkedList<ITimelineHandler*> timelineHandlers_{10};
    SLinkedList<SWND> trackedWindows_{10};
};

}  // namespace LOOM
