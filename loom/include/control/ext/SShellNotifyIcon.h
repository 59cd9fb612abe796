// The description of one notification-area icon, whose owner fills it and adds the icon; the
// icon is taken away when the holder goes, so it never outlives its owner.
#pragma once

#include <windows.h>

#include <shellapi.h>

namespace LOOM {

class SShellNotifyIcon {
public:
    SShellNotifyIcon();
    virtual ~SShellNotifyIcon();

    SShellNotifyIcon(const SShellNotifyIcon&) = delete;
    SShellNotifyIcon& operator=(const SShellNotifyIcon&) = delete;

    // Filled by the owner: cbSize, hWnd, uID, uFlags, uCallbackMessage, hIcon, szTip. The icon
    // handle stays the owner's.
    NOTIFYICONDATAW iconData;
};

}  // namespace LOOM
