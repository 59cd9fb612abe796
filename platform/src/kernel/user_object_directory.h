#ifndef PLATFORM_KERNEL_USER_OBJECT_DIRECTORY_H
#define PLATFORM_KERNEL_USER_OBJECT_DIRECTORY_H

// Where a user's named objects (mutexes, semaphores) keep their files: a folder in which no
// other user can make an entry, so that nobody else can take or hold an object's name. It is
// <home>/.harlune-objects, under the home that the password database names, when that home is
// the user's own and no other user may write to it; else there is none.
//
// It is one place for the whole life of every process of the user, as the processes of a
// Windows session share one namespace: found from the user id alone, never from the
// environment (a start from a session, through sudo or with the environment cleared meets the
// same one), and never from the runtime folder, which comes with the user's first login and
// goes with the last: two processes started on either side of a login or logout would meet in
// different folders and not find each other. The home is looked up once per process, so a
// password database that cannot be asked later does not move the objects either.
//
// The folder is opened without following a link at its last step and judged on the
// descriptor; the objects' files are then made and removed through that descriptor, never
// through the path again. The folder itself is opened afresh on each call, so a process meets
// its user's other processes in whatever mount namespace the calling thread is in. A folder
// found open to others' entries is made private; on every call whatever of others' is in it
// (left while it was open) is taken out, or the folder is refused, with the reason, when that
// cannot be done.
// Thread: any.

#include <sys/types.h>

#include <string>
#include <vector>

#include <platform/unique_fd.h>

namespace platform {

struct UserObjectDirectory {
  UniqueFd fd;       // the open folder; not open when none can be had
  std::string path;  // its path, for the debug output and for tests
  // Why no folder can be had; empty when one was.
  std::string why;
};

// The folder of user `uid` in the home `home` (none when empty), made where it is missing.
UserObjectDirectory openUserObjectDirectory(uid_t uid, const std::string& home);

// The effective user's, in the home of the password database. Where none can be had the first
// call of the process says so in the debug output, once.
UserObjectDirectory openUserObjectDirectory();

// Empty when the open `fd` is a regular file of user `uid` and has no other name (a hard link
// made elsewhere to one of the user's files is not an object's file); else why not. A file
// whose name went after it was opened passes: the caller's look at the name tells of that.
std::string whyNotOwnFile(int fd, uid_t uid);

// The names in the open folder `folder`, "." and ".." left out; false with errno set when it
// cannot be read.
bool folderEntries(int folder, std::vector<std::string>* names);

}  // namespace platform

#endif
