// Closing Win32 handles on clean-up paths.
#pragma once

#include <windows.h>

namespace kiv {

inline void closeHandle(HANDLE handle) {
  if (handle != nullptr) CloseHandle(handle);
}

inline void closeHandleAndClear(HANDLE& handle) {
  closeHandle(handle);
  handle = nullptr;
}

}  // namespace kiv
