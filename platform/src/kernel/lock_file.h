#ifndef PLATFORM_KERNEL_LOCK_FILE_H
#define PLATFORM_KERNEL_LOCK_FILE_H

// The file a named object (mutex, semaphore) keeps in the user's folder of named objects
// (user_object_directory.h), and the byte locks on it by which the processes that have the
// object open tell what they share. The kernel drops a process's byte locks when it dies
// however it dies, so a killed holder never blocks the next one. Nobody but the user can make
// an entry in that folder, so what is found at an object's name is the user's own.
// Thread: any; no lock of its own.

#include <sys/types.h>

#include <string>

#include "unique_fd.h"

namespace platform {

class LockFile {
 public:
  // Opens, or makes with `mode`, the file of the object `name` of one kind (`prefix`), with
  // its guard byte held while it is still the file at its name (the last user of an object
  // removes its file; one removed meanwhile is opened anew). Not open, with the last error
  // set, on failure.
  static LockFile openGuarded(const char* prefix, const std::string& name, mode_t mode, off_t guardByte);

  bool isOpen() const { return static_cast<bool>(file_); }
  int fd() const { return file_.get(); }
  // Takes the file's name out of its folder: the last user of an object does, as it goes.
  void removeName() const;

 private:
  UniqueFd folder_;
  UniqueFd file_;
  std::string name_;
};

// An open-file-description byte lock (F_RDLCK, F_WRLCK or F_UNLCK), retried on EINTR.
bool lockByte(int fd, short type, off_t byte, bool wait);
void unlockByte(int fd, off_t byte);

}  // namespace platform

#endif
