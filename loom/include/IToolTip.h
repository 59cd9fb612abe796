// The tool tip of a host window, and the factory the application makes it with. The tip also
// filters the host's messages, so that it sees the mouse without the host forwarding it.
#pragma once

#include <windows.h>

#include "SMessageLoop.h"
#include "SWindowMgr.h"

namespace LOOM {

// Which tip is shown: a window and an id of its own for a part of it.
struct TIPID {
    SWND swnd;
    DWORD cookie;
};

struct IToolTip : public IMessageFilter {
    // rect is in the host's client coordinates; scale is the host's, in percent.
    virtual void SetTip(const TIPID& id, const RECT& rect, const wchar_t* text, int scale) = 0;
    virtual void ClearTip() = 0;
    virtual void TrackMouseMessage(const MSG* msg) = 0;

protected:
    ~IToolTip() = default;
};

struct IToolTipFactory {
    // Null when the tip's window cannot be made.
    virtual IToolTip* CreateToolTip(HWND host) = 0;
    // Destroys the tip's window; the tip then deletes itself.
    virtual void DestroyToolTip(IToolTip* tip) = 0;

protected:
    ~IToolTipFactory() = default;
};

}  // namespace LOOM
