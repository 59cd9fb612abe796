// Internal to the platform layer: the one owner of a file descriptor. Whatever the layer holds
// open (files, folders, sockets, devices, wake-ups) is held by one of these, so it is closed
// on every way out and exactly once.
// Thread: none of its own; an owner is used as the object that holds it is.
#ifndef HARLUNE_PLATFORM_UNIQUE_FD_H
#define HARLUNE_PLATFORM_UNIQUE_FD_H

#include <unistd.h>

#include <utility>

namespace platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes what is held, if anything, and holds `fd` instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now and says how that went: a file's write errors may show only at its close.
  int close() { return fd_ >= 0 ? ::close(release()) : 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform

#endif
