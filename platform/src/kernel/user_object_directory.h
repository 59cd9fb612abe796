#ifndef PLATFORM_KERNEL_USER_OBJECT_DIRECTORY_H
#define PLATFORM_KERNEL_USER_OBJECT_DIRECTORY_H

// Where a user's named objects (mutexes, semaphores) keep their files: a folder in which no
// other user can make an entry, so that nobody else can take or hold an object's name. It is
// found from the user id alone, never from the environment, so that every process of the user
// meets in the same one however it was started (from a session, through sudo, with the
// environment cleared), as the processes of a Windows session share one namespace:
//   - <runtime root>/<uid>/harlune-objects, when the user's runtime folder <runtime root>/<uid>
//     is the user's own real folder of mode 0700;
//   - else <home>/.harlune-objects, under the home that the password database names, when that
//     home is the user's own and no other user may write to it.
// Each folder is opened without following a link at its last step and judged on the
// descriptor; the objects' files are then made and removed through that descriptor, never
// through the path again. Nothing is kept between calls: each looks afresh, so a process meets
// its user's other processes in whatever mount namespace the calling thread is in.
// Thread: any; no lock of its own.

#include <sys/types.h>

#include <string>

#include <platform/unique_fd.h>

namespace platform {

struct UserObjectDirectory {
  UniqueFd fd;       // the open folder; not open when none can be had
  std::string path;  // its path, for the debug output and for tests
  // Why the runtime folder, which is there, was passed over (it, or the folder of objects in
  // it); empty when it was used or is missing.
  std::string runtimeRefused;
  // Why no folder can be had; empty when one was.
  std::string why;
};

// The folder of user `uid` with the runtime folders under `runtimeRoot` and the home `home`
// (none when empty), made where it is missing.
UserObjectDirectory openUserObjectDirectory(uid_t uid, const std::string& runtimeRoot, const std::string& home);

// The effective user's, under /run/user or the home of the password database. Where none can
// be had the first call of the process says so in the debug output, once, as it does where an
// existing runtime folder is passed over.
UserObjectDirectory openUserObjectDirectory();

}  // namespace platform

#endif
