#include "x_shared_memory_linux.h"

#include <platform/unique_fd.h>

#include <X11/Xlib-xcb.h>
#include <xcb/shm.h>

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace display {

const char* plainPresentReason(const SharedMemoryOffer& offer) {
  if (!offer.wanted) return "";
  if (!offer.extension) return "the X server offers no shared memory (MIT-SHM)";
  if (offer.major < 1 || (offer.major == 1 && offer.minor < 2)) {
    return "the X server's shared memory (MIT-SHM before 1.2) takes no memory file";
  }
  // Over a network connection no descriptor travels: the server refuses the attach, and
  // presents turn plain at the first one.
  return nullptr;
}

SharedMemoryOffer sharedMemoryOffer(Display* dpy, bool wanted) {
  SharedMemoryOffer offer;
  offer.wanted = wanted;
  Bool pixmaps = False;
  offer.extension = XShmQueryVersion(dpy, &offer.major, &offer.minor, &pixmaps);
  return offer;
}

namespace {

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool attachMemoryFile(Display* dpy, size_t bytes, XShmSegmentInfo* shm, std::string* why) {
  UniqueFd file(memfd_create("harlune-present", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file) {
    *why = failed("no memory file");
    return false;
  }
  if (ftruncate(file.get(), static_cast<off_t>(bytes)) != 0) {
    *why = failed("the memory file cannot be sized");
    return false;
  }
  // Its size is fixed for good: the server's mapping can never lose pages under it.
  if (fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    *why = failed("the memory file's size cannot be fixed");
    return false;
  }
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
  if (pixels == MAP_FAILED) {
    *why = failed("the memory file cannot be mapped");
    return false;
  }
  xcb_connection_t* connection = XGetXCBConnection(dpy);
  const uint32_t segment = xcb_generate_id(connection);
  // The connection closes the descriptor once it has sent it.
  const xcb_void_cookie_t cookie = xcb_shm_attach_fd_checked(connection, segment, file.release(), 1);
  if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
    char text[128] = {};
    XGetErrorText(dpy, error->error_code, text, sizeof text - 1);
    *why = "the X server refused the memory file (X error " + std::to_string(error->error_code) + ", " + text + ")";
    std::free(error);
    munmap(pixels, bytes);
    return false;
  }
  if (xcb_connection_has_error(connection)) {
    *why = "the connection failed while handing over the memory file";
    munmap(pixels, bytes);
    return false;
  }
  shm->shmseg = segment;
  shm->shmid = -1;
  shm->shmaddr = static_cast<char*>(pixels);
  shm->readOnly = True;
  return true;
}

void detachMemoryFile(Display* dpy, XShmSegmentInfo* shm, size_t bytes) {
  // The server keeps its own mapping until it handles the detach; ours can go at once.
  XShmDetach(dpy, shm);
  unmapMemoryFile(shm, bytes);
}

void unmapMemoryFile(XShmSegmentInfo* shm, size_t bytes) {
  munmap(shm->shmaddr, bytes);
  *shm = XShmSegmentInfo{};
}

}  // namespace display
}  // namespace platform
