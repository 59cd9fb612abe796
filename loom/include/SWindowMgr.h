// Handles of windowless windows: 1, 2, 3 ... in order of construction, never reused; 0 is no
// window. Anything that refers to a window over time keeps its handle and looks it up again,
// so a destroyed window is simply not found.
#pragma once

#include <windows.h>

#include <mutex>

#include "SCmnMap.h"
#include "SSingleton2.h"

namespace LOOM {

class SWindow;
typedef DWORD SWND;

// Delivers a framework message to a window: what SWindow::SendSwndMessage does. The window
// element installs it; until then nothing is delivered.
using SwndMessageSender = LRESULT (*)(SWindow* window, UINT message, WPARAM wParam, LPARAM lParam);

class SWindowMgr : public SSingleton2<SWindowMgr, 1> {
public:
    SWindowMgr() = default;
    ~SWindowMgr() override = default;

    // The next handle, mapped to the window; 0 once the 32-bit handle space is used up.
    SWND AllocateHandle(SWindow* window);
    // Forgets the handle and stops every timer-service timer of it; TRUE when it was mapped.
    BOOL ReleaseHandle(SWND handle);
    // The window of a handle; null for 0 or a released handle.
    SWindow* LookupWindow(SWND handle) const;

    static void SetMessageSender(SwndMessageSender sender);
    static LRESULT SendSwndMessage(SWindow* window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    mutable std::mutex lock_;
    SWND lastHandle_ = 0;
    SCmnMap<SWindow*, SWND> map_;
};

}  // namespace LOOM
