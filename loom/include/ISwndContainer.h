// What a window asks of the container it lives in: the host window (or an item panel) that
// owns the native window, routes input to windows by handle, hands out render targets and
// keeps focus, capture, hover and the drawing order of the tree.
#pragma once

#include <windows.h>

#include "SWindowMgr.h"

struct IDropTarget;

namespace LOOM {

class EventArgs;
class SMessageLoop;
struct IAcceleratorMgr;
struct IRenderTarget;
struct IScriptModule;

// Something that animates: called every tick of its container's timeline.
struct ITimelineHandler {
    virtual void OnTimelineTick() = 0;

protected:
    ~ITimelineHandler() = default;
};

struct ISwndContainer : public ITimelineHandler {
    virtual BOOL RegisterDragDrop(SWND window, IDropTarget* target) = 0;
    virtual BOOL RevokeDragDrop(SWND window) = 0;
    // Receives an event that no subscriber and no owner stopped.
    virtual BOOL OnWindowEvent(EventArgs* args) = 0;
    virtual HWND GetHostWindow() = 0;
    // The context in which the windows' texts are translated.
    virtual const wchar_t* GetTranslatorContext() = 0;
    virtual BOOL IsTranslucent() const = 0;
    virtual BOOL IsSendWheel2Hover() const = 0;
    virtual RECT GetContainerRect() const = 0;
    // Bracket painting outside the host's own paint cycle.
    virtual IRenderTarget* BeginPaintTarget(const RECT* rect, UINT mode) = 0;
    virtual void EndPaintTarget(IRenderTarget* target, const RECT* rect, UINT mode) = 0;
    virtual void InvalidateArea(const RECT* rect) = 0;
    virtual SWND GetSwndCapture() = 0;
    virtual BOOL ReleaseSwndCapture() = 0;
    // The previous capture; 0 and no change when the window is disabled.
    virtual SWND SetSwndCapture(SWND window) = 0;
    virtual void SetSwndFocus(SWND window) = 0;
    virtual SWND GetHoverSwnd() = 0;
    virtual SWND GetFocusSwnd() = 0;
    virtual BOOL CreateCaret(SWND owner, HBITMAP bitmap, int width, int height) = 0;
    virtual BOOL ShowCaret(BOOL show) = 0;
    virtual BOOL SetCaretPos(int x, int y) = 0;
    virtual void UpdateWindow() = 0;
    virtual void UpdateTooltip() = 0;
    virtual void ToHostCoordinates(RECT* rect) = 0;
    virtual IAcceleratorMgr* GetAcceleratorMgr() = 0;
    virtual BOOL AddTimelineHandler(ITimelineHandler* handler) = 0;
    virtual BOOL RemoveTimelineHandler(ITimelineHandler* handler) = 0;
    virtual BOOL AddTrackMouseEvent(SWND window) = 0;
    virtual BOOL RemoveTrackMouseEvent(SWND window) = 0;
    virtual SMessageLoop* GetMessageLoop() = 0;
    // Marks the drawing order stale; BuildWndTreeZorder renumbers the tree when it is.
    virtual void InvalidateWndTreeZorder() = 0;
    virtual void BuildWndTreeZorder() = 0;
    // Always null in this program: no container creates a script module.
    virtual IScriptModule* GetScriptModule() = 0;
    // Display scale in percent.
    virtual int GetScale() const = 0;

protected:
    ~ISwndContainer() = default;
};

}  // namespace LOOM
