// A program with one top-level window that reports the session-end messages it gets on its
// standard output, for the session-end test to signal.
//   session_end_child [--hang-on-query]
#include <windows.h>

#include <platform/session_end.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool gHangOnQuery = false;

void report(const char* text) {
  if (write(1, text, strlen(text)) < 0) _exit(3);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  char line[64];
  if (message == WM_QUERYENDSESSION) {
    snprintf(line, sizeof line, "query %lx\n", static_cast<unsigned long>(lParam));
    report(line);
    if (gHangOnQuery) pause();  // a window that never answers
  } else if (message == WM_ENDSESSION) {
    snprintf(line, sizeof line, "end %lu %lx\n", static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam));
    report(line);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  gHangOnQuery = argc > 1 && strcmp(argv[1], "--hang-on-query") == 0;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.lpszClassName = L"SessionEndChild";
  if (RegisterClassExW(&wc) == 0) return 2;
  HWND hwnd = CreateWindowExW(0, L"SessionEndChild", L"child", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
  if (hwnd == nullptr) return 2;
  platform::endSessionOnSignals();
  report("ready\n");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  report("loop ended\n");  // never: the process ends by the signal
  return 0;
}
