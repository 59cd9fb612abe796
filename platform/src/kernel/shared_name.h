#ifndef PLATFORM_KERNEL_SHARED_NAME_H
#define PLATFORM_KERNEL_SHARED_NAME_H

// What the named objects (semaphores, mutexes) share: their name rules and
// the byte locks on their lock files.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace platform {

// The lock files of named objects live in the user's own folder (user_object_directory.h);
// the kernel drops their byte locks when a process dies, so a killed holder never blocks the
// next one.

// "Global\" and "Local\" name the same namespace here, the user's. Gives the UTF-8 file-name
// part of a kernel object name; false for a name that is empty, too long or holds a
// path separator or a control character.
bool sharedName(const std::wstring& wide, std::string* name);

// Opens, or makes with `mode`, the lock file at `path` (read and write), and only one that
// this user or root made: a link is not followed, a pipe not waited on, and a file, link,
// pipe or folder another user put there first is taken out of the way, with a line in the
// debug output, where this process may (-1 with errno EACCES otherwise). -1 with errno set
// on other failures.
int openLockFile(const std::string& path, mode_t mode);

// What an entry is, for the debug output: "a folder", "a link", "a pipe", "a file".
const char* entryKind(const struct stat& st);

// The lock file of the object `name` of one kind (`prefix`) in the user's folder, opened or
// made with `mode`, with its guard byte held while it is still the file at its name (the
// last user of an object removes its file; one removed meanwhile is opened anew). Its path
// goes to *path. -1 with the last error set on failure.
int openGuardedLockFile(const char* prefix, const std::string& name, mode_t mode, off_t guardByte, std::string* path);

// An open-file-description byte lock (F_RDLCK, F_WRLCK or F_UNLCK), retried on EINTR.
bool lockByte(int fd, short type, off_t byte, bool wait);
void unlockByte(int fd, off_t byte);

}  // namespace platform

#endif
