#ifndef PLATFORM_KERNEL_LOCK_FILE_H
#define PLATFORM_KERNEL_LOCK_FILE_H

// The file a named object (mutex, semaphore) keeps in the user's folder of named objects
// (user_object_directory.h), and the byte locks on it by which the processes that have the
// object open tell what they share. The kernel drops a process's byte locks when it dies
// however it dies, so a killed holder never blocks the next one. Nobody but the user can make
// an entry in that folder; what is found at an object's name is still judged on the opened
// file, and used only when it is the user's own regular file with no other name.
// Thread: any; no lock of its own.

#include <sys/types.h>

#include <functional>
#include <string>

#include <platform/unique_fd.h>

namespace platform {

class LockFile {
 public:
  // How the guard byte is taken: an exclusive byte lock, waited for. A test stands in one
  // that fails as a file system without byte locks does.
  using GuardLock = std::function<bool(int fd, off_t byte)>;

  // Opens, or makes with `mode`, the file of the object `name` of one kind (`prefix`), with
  // its guard byte held while it is still the file at its name (the last user of an object
  // removes its file; one removed meanwhile is opened anew, a bounded number of times). Not
  // open on failure, with error() and the last error set and a line in the debug output.
  static LockFile openGuarded(const char* prefix, const std::string& name, mode_t mode, off_t guardByte);
  // The same for the file `fileName` in the open folder `folder`.
  static LockFile openGuardedIn(UniqueFd folder, const std::string& fileName, mode_t mode, off_t guardByte,
                                const GuardLock& lockGuard);

  bool isOpen() const { return static_cast<bool>(file_); }
  int fd() const { return file_.get(); }
  // The errno of the step that failed; 0 while open.
  int error() const { return error_; }
  // Takes the file's name out of its folder: the last user of an object does, as it goes.
  void removeName() const;
  // Turns this user's exclusive probe of `usersByte` into its shared lock, in one step. A
  // share refused would leave the name open to a last user's removal while this one still
  // uses it: a failure, as an open that fails is (the file given up, ERROR_LOCK_FAILED). A
  // `fresh` file (this user found no other) has its name removed first, while the guard is
  // still held, so that no user who opened it meanwhile loses the name it shares.
  bool shareUsers(off_t usersByte, bool fresh);
  // As a user goes: under the guard, the name is removed when no other user shares it. Without
  // the guard the name stays (and says why): a later user takes the file over as fresh.
  void leave(off_t guardByte, off_t usersByte) const;

 private:
  // Gives up the file and says `what` went wrong; `win32Error` becomes the last error.
  void fail(int error, unsigned long win32Error, const std::string& what);

  UniqueFd folder_;
  UniqueFd file_;
  std::string name_;
  int error_ = 0;
};

// An open-file-description byte lock (F_RDLCK, F_WRLCK or F_UNLCK), retried on EINTR; false
// with errno set when it is not taken.
bool lockByte(int fd, short type, off_t byte, bool wait);
void unlockByte(int fd, off_t byte);

}  // namespace platform

#endif
