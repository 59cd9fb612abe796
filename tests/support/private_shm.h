// A /dev/shm of a test's own: the named objects' folders live there, so what a test plants
// there meets no other program of this computer. Shared by the test targets of several pieces.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <functional>
#include <thread>

// Runs `body` on a thread of its own with a mount namespace of its own (and the further
// namespaces in `moreNamespaces`, CLONE_NEWNET for instance) and a fresh /dev/shm in it; the
// processes the thread starts share them. False, without running `body`, when the machine
// cannot give them.
inline bool withPrivateShm(int moreNamespaces, const std::function<void()>& body) {
  bool made = false;
  std::thread t([&] {
    if (unshare(CLONE_NEWNS | moreNamespaces) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") != 0) {
      return;
    }
    made = true;
    body();
  });
  t.join();
  return made;
}
