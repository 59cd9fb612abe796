#ifndef PLATFORM_KERNEL_SHARED_NAME_H
#define PLATFORM_KERNEL_SHARED_NAME_H

// What the machine-wide named objects (semaphores, mutexes) share: their name rules and
// the byte locks on their lock files.

#include <sys/types.h>

#include <string>

namespace platform {

// The lock files of named objects live here; the kernel drops their byte locks when a
// process dies, so a killed holder never blocks the next one.
constexpr char kSharedObjectDirectory[] = "/dev/shm/";

// "Global\" and "Local\" name the same, single namespace here. Gives the UTF-8 file-name
// part of a kernel object name; false for a name that is empty, too long or holds a
// path separator or a control character.
bool sharedName(const std::wstring& wide, std::string* name);

// Opens, or makes with `mode`, the lock file at `path` (read and write), and only one that
// this user or root made: a link is not followed, a pipe not waited on, and a file, link or
// pipe another user put there first is removed where this process may remove it (as root)
// and refused otherwise (-1 with errno EACCES). -1 with errno set on other failures.
int openLockFile(const std::string& path, mode_t mode);

// An open-file-description byte lock (F_RDLCK, F_WRLCK or F_UNLCK), retried on EINTR.
bool lockByte(int fd, short type, off_t byte, bool wait);
void unlockByte(int fd, off_t byte);

}  // namespace platform

#endif
