// Internal to the platform layer: the notification area's icons as the shell keeps them, and the
// seam through which a display shows them in the desktop's tray. Without a display the icons
// live on here only, and tests give them mouse input themselves.
#ifndef HARLUNE_PLATFORM_NOTIFY_ICONS_H
#define HARLUNE_PLATFORM_NOTIFY_ICONS_H

#include <windows.h>

#include <string>
#include <vector>

namespace platform {
namespace shell {

struct NotifyIcon {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;  // 0: no NIF_MESSAGE yet, input is dropped
  HICON icon = nullptr;      // not owned
  std::wstring tip;
};

// Told when an icon appears or changes (its whole current state) and when it goes. Called
// without the shell's lock held, on the thread that called Shell_NotifyIconW.
class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  virtual void iconShown(const NotifyIcon& icon) = 0;
  virtual void iconRemoved(HWND hwnd, UINT id) = 0;
};
// Installs the backend (null: headless). The caller keeps it alive while installed.
void setTrayBackend(TrayBackend* backend);

// The icons in the order they were added.
std::vector<NotifyIcon> notifyIcons();

// Mouse input on an icon, as the desktop reports it (WM_LBUTTONDOWN, WM_RBUTTONUP, ...): posts
// the icon's callback message to its window. False when there is no such icon or it has no
// callback message.
bool notifyIconInput(HWND hwnd, UINT id, UINT mouseMessage);

// The window is gone: its icons leave the notification area.
void removeNotifyIconsOf(HWND hwnd);

}  // namespace shell
}  // namespace platform

#endif
