// How a failed read or write of the TUN device reads to the product: the Win32 error a TAP
// adapter gives in its place. Both write paths (frame by frame, and the sending thread of a
// device with offloads) and the read path use this one table. Thread: any.
#pragma once

#include <errno.h>
#include <windows.h>

namespace tap_device {

// Only a device that is really gone is gone: its interface removed under the handle
// (EBADFD, ENODEV) or the descriptor closed (EBADF). A link that is down (EIO) fails the
// one write, as a TAP adapter whose media is off does, and the next write is tried.
inline bool adapterGone(int error) { return error == EBADFD || error == ENODEV || error == EBADF; }

inline DWORD adapterErrorOf(int error) {
  if (adapterGone(error)) return ERROR_FILE_NOT_FOUND;
  switch (error) {
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EFAULT: return ERROR_NOACCESS;
    case ENOMEM:
    case ENOBUFS: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;  // EIO (the link is down) among them
  }
}

}  // namespace tap_device
