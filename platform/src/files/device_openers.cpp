/*
 * Keeps one process-wide list of device openers and tries them in registration order until one
 * answers with something other than ERROR_FILE_NOT_FOUND, be it success or a failure.
 */
#include "device_openers.h"
#include <platform/never_destroyed.h>

#include <mutex>
#include <vector>

namespace {

std::mutex openersLock;

std::vector<platform::DeviceOpener>& openers() {
  static platform::NeverDestroyed<std::vector<platform::DeviceOpener>> list;
  return list.get();
}

}  // namespace

namespace platform {

void registerDeviceOpener(DeviceOpener opener) {
  std::lock_guard<std::mutex> lock(openersLock);
  openers().push_back(opener);
}

}  // namespace platform

namespace platform_files {

DWORD openDevice(const char* name, DWORD access, DWORD flagsAndAttributes, platform::Ref<platform::FileObject>* out) {
  // The openers run on a copy, outside the lock, so a slow one does not block registration and one
  // that registers another does not deadlock.
  std::vector<platform::DeviceOpener> snapshot;
  {
    std::lock_guard<std::mutex> lock(openersLock);
    snapshot = openers();
  }
  for (platform::DeviceOpener opener : snapshot) {
    const DWORD error = opener(name, access, flagsAndAttributes, out);
    if (error != ERROR_FILE_NOT_FOUND) return error;
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace platform_files
