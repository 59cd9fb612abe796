// Named objects of a test's own: a test's processes meet no other program of this computer in
// them, and what a test plants where every user may write (/dev/shm, /tmp) stays in the test.
// Shared by the test targets of several pieces.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace own_named_objects_detail {

// The first folder under /tmp on the way to this test program (a build tree cloned there, as a
// CI run may do); empty when the program lies elsewhere.
inline std::string tmpFolderOfThisProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  const std::string exe(path, static_cast<size_t>(n));
  if (exe.compare(0, 5, "/tmp/") != 0) return std::string();
  return exe.substr(5, exe.find('/', 5) - 5);
}

// Mounts a fresh /tmp, and keeps the folder of /tmp that holds this test program (with the
// programs it starts) in view at its old path.
inline bool freshTmpKeepingThisProgram() {
  const std::string kept = tmpFolderOfThisProgram();
  const int oldTmp = kept.empty() ? -1 : open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!kept.empty() && oldTmp < 0) return false;
  bool made = mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
  if (made && !kept.empty()) {
    const std::string from = "/proc/self/fd/" + std::to_string(oldTmp) + "/" + kept;
    const std::string to = "/tmp/" + kept;
    made = mkdir(to.c_str(), 0755) == 0 && mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
  }
  if (oldTmp >= 0) close(oldTmp);
  return made;
}

// Mounts a fresh folder at the user's folder of named objects in the home (made where missing,
// as the platform would make it), where the user's named objects live.
inline bool freshObjectFolderInTheHome() {
  const struct passwd* user = getpwuid(geteuid());
  if (user == nullptr || user->pw_dir == nullptr || *user->pw_dir == '\0') return false;
  const std::string folder = std::string(user->pw_dir) + "/.harlune-objects";
  const std::string options = "mode=0700,uid=" + std::to_string(geteuid());
  return (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) &&
         mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace own_named_objects_detail

// Runs `body` on a thread of its own with a mount namespace of its own (and the further
// namespaces in `moreNamespaces`, CLONE_NEWNET for instance) in which the user's folder of
// named objects in the home is fresh and empty, /run/user is fresh and holds the user's
// runtime folder, and /dev/shm and /tmp are fresh and empty but for the test program's own
// folder; the processes the thread starts share them. False, without running `body`, when the machine cannot give them.
inline bool withOwnNamedObjects(int moreNamespaces, const std::function<void()>& body) {
  bool made = false;
  std::thread t([&] {
    const std::string runtime = "/run/user/" + std::to_string(geteuid());
    if ((mkdir("/run/user", 0755) != 0 && errno != EEXIST) || unshare(CLONE_NEWNS | moreNamespaces) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run/user", "tmpfs", 0, "mode=0755") != 0 || mkdir(runtime.c_str(), 0700) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") != 0 || !own_named_objects_detail::freshObjectFolderInTheHome() ||
        !own_named_objects_detail::freshTmpKeepingThisProgram()) {
      return;
    }
    made = true;
    body();
  });
  t.join();
  return made;
}
