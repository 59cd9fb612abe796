// Named objects of a test's own: a test's processes meet no other program of this computer in
// them, and what a test plants where every user may write (/dev/shm, /tmp) stays in the test.
// Shared by the test targets of several pieces.
#pragma once

#include <errno.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

// Runs `body` on a thread of its own with a mount namespace of its own (and the further
// namespaces in `moreNamespaces`, CLONE_NEWNET for instance) in which /run/user is fresh and
// holds the user's runtime folder, where the user's named objects then live, and /dev/shm and
// /tmp are fresh and empty; the processes the thread starts share them. False, without
// running `body`, when the machine cannot give them.
inline bool withOwnNamedObjects(int moreNamespaces, const std::function<void()>& body) {
  bool made = false;
  std::thread t([&] {
    const std::string runtime = "/run/user/" + std::to_string(geteuid());
    if ((mkdir("/run/user", 0755) != 0 && errno != EEXIST) || unshare(CLONE_NEWNS | moreNamespaces) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run/user", "tmpfs", 0, "mode=0755") != 0 || mkdir(runtime.c_str(), 0700) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") != 0 || mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
      return;
    }
    made = true;
    body();
  });
  t.join();
  return made;
}
