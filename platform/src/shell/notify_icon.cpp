// The notification area: the icons the program added, keyed by window and id, mirrored into the
// desktop's tray by the display when one is installed.
#include <shellapi.h>

#include <platform/notify_icons.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <mutex>

#include <platform/never_destroyed.h>

namespace platform {
namespace shell {

namespace {

// The lock guards both the icons and the backend pointer. Functions here copy what they need under
// it and call the backend after releasing it, so a backend that calls back into this code does not
// deadlock. The backend is not owned, and must outlive any call already under way when it is
// replaced.
struct Registry {
  std::mutex lock;
  std::vector<NotifyIcon> icons;
  TrayBackend* backend = nullptr;
};

Registry& registry() {
  static platform::NeverDestroyed<Registry> r;  // outlives the windows that statics may still hold
  return r.get();
}

// Call with the registry locked; the iterator holds only until the list changes or the lock is
// released.
std::vector<NotifyIcon>::iterator find(std::vector<NotifyIcon>& icons, HWND hwnd, UINT id) {
  return std::find_if(icons.begin(), icons.end(),
                      [&](const NotifyIcon& i) { return i.hwnd == hwnd && i.id == id; });
}

// The fields uFlags names, the tip bounded by its buffer even when it is not terminated.
void apply(NotifyIcon& icon, const NOTIFYICONDATAW& data) {
  // Fields whose flag is absent keep their value, so a NIM_MODIFY with NIF_TIP alone leaves the
  // icon and its message as they were.
  if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
  if (data.uFlags & NIF_TIP) {
    const size_t bound = sizeof data.szTip / sizeof data.szTip[0];
    icon.tip.assign(data.szTip, std::find(data.szTip, data.szTip + bound, L'\0'));
  }
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

void setTrayBackend(TrayBackend* backend) {
  std::lock_guard<std::mutex> g(registry().lock);
  registry().backend = backend;
}

std::vector<NotifyIcon> notifyIcons() {
  std::lock_guard<std::mutex> g(registry().lock);
  // Returns a copy, so the caller can walk it without the lock while icons come and go.
  return registry().icons;
}

bool notifyIconInput(HWND hwnd, UINT id, UINT mouseMessage) {
  UINT message = 0;
  {
    std::lock_guard<std::mutex> g(registry().lock);
    auto it = find(registry().icons, hwnd, id);
    if (it == registry().icons.end()) return false;
    message = it->callbackMessage;
  }
  // An icon with no callback message has nothing to post. Otherwise the window receives the icon's
  // id in wParam and the mouse message in lParam.
  if (!message) return false;
  if (!PostMessageW(hwnd, message, static_cast<WPARAM>(id), static_cast<LPARAM>(mouseMessage))) {
    OutputDebugStringA("shell: the window of a notification icon takes no more messages");
    return false;
  }
  return true;
}

void removeNotifyIconsOf(HWND hwnd) {
  std::vector<UINT> gone;
  TrayBackend* backend = nullptr;
  {
    std::lock_guard<std::mutex> g(registry().lock);
    auto& icons = registry().icons;
    for (const NotifyIcon& i : icons) {
      // The ids are noted before the erase, since the backend is told of each one only once the
      // lock is released.
      if (i.hwnd == hwnd) gone.push_back(i.id);
    }
    icons.erase(std::remove_if(icons.begin(), icons.end(), [&](const NotifyIcon& i) { return i.hwnd == hwnd; }),
                icons.end());
    backend = registry().backend;
  }
  if (backend) {
    for (UINT id : gone) backend->iconRemoved(hwnd, id);
  }
}

}  // namespace shell
}  // namespace platform

using platform::shell::NotifyIcon;
using platform::shell::TrayBackend;
using platform::shell::fail;

extern "C" BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData) {
  // Older, shorter forms of the structure end before dwState; anything shorter lacks the tip.
  if (!lpData || lpData->cbSize < offsetof(NOTIFYICONDATAW, dwState)) return fail(ERROR_INVALID_PARAMETER);
  auto& r = platform::shell::registry();
  NotifyIcon changed;
  TrayBackend* backend = nullptr;
  {
    std::lock_guard<std::mutex> g(r.lock);
    auto it = platform::shell::find(r.icons, lpData->hWnd, lpData->uID);
    switch (dwMessage) {
      case NIM_ADD:
        // Only adding asks for a live window: an icon whose window is already gone can still be
        // deleted.
        if (!IsWindow(lpData->hWnd)) return fail(ERROR_INVALID_WINDOW_HANDLE);
        if (it != r.icons.end()) return fail(ERROR_ALREADY_EXISTS);
        changed.hwnd = lpData->hWnd;
        changed.id = lpData->uID;
        platform::shell::apply(changed, *lpData);
        r.icons.push_back(changed);
        break;
      case NIM_MODIFY:
        if (it == r.icons.end()) return fail(ERROR_NOT_FOUND);
        platform::shell::apply(*it, *lpData);
        // A copy, because the reference into the list is not protected once the lock is released.
        changed = *it;
        break;
      case NIM_DELETE:
        if (it == r.icons.end()) return fail(ERROR_NOT_FOUND);
        r.icons.erase(it);
        break;
      case NIM_SETFOCUS:
      case NIM_SETVERSION:
        // Nothing to change here: the icon only has to exist.
        return it == r.icons.end() ? fail(ERROR_NOT_FOUND) : TRUE;
      default: return fail(ERROR_INVALID_PARAMETER);
    }
    backend = r.backend;
  }
  if (backend) {
    // Only add, modify and delete get this far; the other messages have returned. Adding and
    // modifying both reach the backend as iconShown, with the icon's full state rather than just
    // the changed fields.
    if (dwMessage == NIM_DELETE) {
      backend->iconRemoved(lpData->hWnd, lpData->uID);
    } else {
      backend->iconShown(changed);
    }
  }
  return TRUE;
}
