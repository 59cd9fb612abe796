#include "app/main_window_handle.h"

#include <atomic>

namespace {

// Written on the UI thread, read on the access client's login thread.
std::atomic<HWND> mainWindow{nullptr};

}  // namespace

void publishMainWindowHandle(HWND window) { mainWindow.store(window, std::memory_order_release); }

HWND publishedMainWindowHandle() { return mainWindow.load(std::memory_order_acquire); }
