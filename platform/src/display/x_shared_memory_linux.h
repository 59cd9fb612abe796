// How presented pixels reach the X server: through memory shared with it, handed over as a
// memory file on the connection (MIT-SHM 1.2, ShmAttachFd), or in the request stream. A memory
// file reaches only the process it is handed to, so whoever owns the server (root, or the
// desktop user, as on every desktop today) can take it, and no other local user can read it.
// Thread: the display thread (every call here makes or waits for X requests).
#ifndef HARLUNE_PLATFORM_DISPLAY_X_SHARED_MEMORY_LINUX_H
#define HARLUNE_PLATFORM_DISPLAY_X_SHARED_MEMORY_LINUX_H

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <string>

namespace platform {
namespace display {

// What the server and the connection offer for presenting.
struct SharedMemoryOffer {
  bool wanted = true;      // the display's options ask for shared memory
  bool extension = false;  // the server offers MIT-SHM
  int major = 0;
  int minor = 0;
};

// Null when presents may go through shared memory; otherwise why they go as plain image
// requests, for the display's one log line about it (an empty text: asked for by the options,
// not worth a line).
const char* plainPresentReason(const SharedMemoryOffer& offer);

// What the server offers on this connection.
SharedMemoryOffer sharedMemoryOffer(Display* dpy, bool wanted);

// A memory file of `bytes`, mapped here for writing and attached to the server read-only. The
// server's answer is awaited, so a refusal is known here and not as a later X error. On success
// `shm` holds the segment (shmid -1) and its mapping; on failure nothing is left and `why`
// says what went wrong.
bool attachMemoryFile(Display* dpy, size_t bytes, XShmSegmentInfo* shm, std::string* why);

// Detaches the segment from the server and unmaps it here.
void detachMemoryFile(Display* dpy, XShmSegmentInfo* shm, size_t bytes);
// Unmaps it here only: for a connection that is gone, with the server's side of it.
void unmapMemoryFile(XShmSegmentInfo* shm, size_t bytes);

}  // namespace display
}  // namespace platform

#endif
