// ShellExecuteW over xdg-open, found by the process layer's one rule for every program the layer
// starts and started without a shell, the address its one argument; as root only for the desktop
// user it was started for, never as root (SE_ERR_ACCESSDENIED, the reason in the log).
#include <shellapi.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

#include "desktop_user.h"
#include "opener_start.h"
#include "program_path.h"

namespace {

constexpr char kOpener[] = "xdg-open";

HINSTANCE result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

void report(const std::string& what) { OutputDebugStringA(("shell: the page is not opened: " + what).c_str()); }

INT_PTR startError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return SE_ERR_ACCESSDENIED;
    case ENOMEM:
    case EAGAIN:
      return SE_ERR_OOM;
    case ENOENT:
      return SE_ERR_FNF;
    default:
      return SE_ERR_NOASSOC;
  }
}

}  // namespace

extern "C" HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
  if (!file || !*file) return result(SE_ERR_FNF);
  if (operation && std::wcscmp(operation, L"open") != 0) return result(SE_ERR_NOASSOC);
  std::string opener;
  const DWORD found = platform::resolveProgram(kOpener, &opener);
  if (found != ERROR_SUCCESS) {
    report(std::string("no ") + kOpener + " that may be run (error " + std::to_string(found) + ")");
    return result(SE_ERR_NOASSOC);
  }
  std::optional<platform::shell::DesktopUser> user;
  std::string why;
  if (!platform::shell::desktopUser(&user, &why)) {
    // Never as root: for a user who cannot be known, or none at all.
    report(why);
    return result(SE_ERR_ACCESSDENIED);
  }
  const int error = platform::shell::startOpener(opener, kOpener, utf8(file), user ? &*user : nullptr);
  if (error != 0) {
    report(opener + (user ? " as user " + user->name : std::string()) + ": " + strerror(error));
    return result(startError(error));
  }
  return result(42);
}
