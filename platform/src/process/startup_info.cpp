#include <windows.h>

#include <cstring>

// A program started here gets no start-up settings from its parent.
void GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo) {
  if (lpStartupInfo == nullptr) return;
  memset(lpStartupInfo, 0, sizeof(*lpStartupInfo));
  lpStartupInfo->cb = sizeof(*lpStartupInfo);
}

void GetStartupInfoW(LPSTARTUPINFOW lpStartupInfo) {
  if (lpStartupInfo == nullptr) return;
  memset(lpStartupInfo, 0, sizeof(*lpStartupInfo));
  lpStartupInfo->cb = sizeof(*lpStartupInfo);
}
