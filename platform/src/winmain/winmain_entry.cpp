// A GUI program's process starts in wWinMain with its module handle and the command line after
// the program name; the process's exit code is what wWinMain returns. What the process makes
// is the user's alone from the start, as the per-user default DACL of a Windows logon makes it,
// the end of the user's session reaches its windows as Windows delivers it, and the heap gives
// memory back as the process heap of Windows does.
#include <windows.h>

#include <platform/access_mode.h>
#include <platform/process_heap.h>
#include <platform/root_environment.h>
#include <platform/session_end.h>

#include <string>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

int main(int argc, char** argv) {
  // Before any library reads the environment: as root, nothing it names is read or made.
  platform::useRootsOwnEnvironment();
  platform::useReturningProcessHeap();
  platform::usePrivateDefaultAccess();
  platform::endSessionOnSignals();
  std::wstring arguments;
  for (int i = 1; i < argc; ++i) {
    if (!arguments.empty()) arguments += L' ';
    const int length = MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, nullptr, 0);
    if (length <= 1) continue;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length) - 1);
    arguments += wide;
  }
  const int result = wWinMain(GetModuleHandleW(nullptr), nullptr, &arguments[0], SW_SHOWNORMAL);
  platform::awaitSessionEnd();
  return result;
}
