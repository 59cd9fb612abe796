// What an application installs to make, place and destroy the native windows that its
// "realwnd" elements reserve room for.
#pragma once

#include <windows.h>

#include "IObjRef.h"

namespace LOOM {

class SRealWnd;

struct IRealWndHandler : public IObjRef {
    // The native child window for the element; null when none could be made.
    virtual HWND OnRealWndCreate(SRealWnd* wnd) = 0;
    virtual void OnRealWndDestroy(SRealWnd* wnd) = 0;
    virtual void OnRealWndInit(SRealWnd* wnd) = 0;
    // TRUE when the handler placed the new window itself.
    virtual BOOL OnRealWndPosition(SRealWnd* wnd) = 0;
    // TRUE when the handler moved the window to the new rectangle itself.
    virtual BOOL OnRealWndSize(SRealWnd* wnd, const RECT& rect) = 0;

protected:
    ~IRealWndHandler() = default;
};

}  // namespace LOOM
