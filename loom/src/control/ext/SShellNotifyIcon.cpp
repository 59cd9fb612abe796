#include "control/ext/SShellNotifyIcon.h"

namespace LOOM {

SShellNotifyIcon::SShellNotifyIcon() : iconData() {}

SShellNotifyIcon::~SShellNotifyIcon() {
    // The shell knows the icon by hWnd and uID; when the owner removed it already, the shell
    // refuses this and nothing else happens.
    Shell_NotifyIconW(NIM_DELETE, &iconData);
}

}  // namespace LOOM
