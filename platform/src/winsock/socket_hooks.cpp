/*
 * Holds one process-wide hook, null until set, and calls it on the thread that reports a new
 * socket.
 */
#include <platform/socket_hooks.h>

#include <atomic>

namespace platform {

namespace {
std::atomic<SocketCreatedHook> gHook{nullptr};
}

void setSocketCreatedHook(SocketCreatedHook hook) { gHook.store(hook, std::memory_order_release); }

void socketCreated(int linuxFd, int family, int type) {
  SocketCreatedHook hook = gHook.load(std::memory_order_acquire);
  if (hook) hook(linuxFd, family, type);
}

}  // namespace platform
