// Internal to the platform layer: the running program's own file as the kernel names it, its
// folder held open, and whether a file or folder is one only root or this program's user can
// change.
#ifndef HARLUNE_PLATFORM_PROGRAM_FILE_H
#define HARLUNE_PLATFORM_PROGRAM_FILE_H

#include <sys/stat.h>

#include <string>

namespace platform {

// The executable's full path, however long, in the kernel's bytes; a file that was replaced
// since it started (an upgrade renames a new one over it) is named by the path it ran from.
// Empty (errno set) when the system cannot name it.
std::string programFile();

// The program's folder, opened once from the bytes of programFile() and held for the life of
// the process, so that whatever its name is later pointed at, this stays the folder the
// program was started from.
struct ProgramFolder {
  int fd = -1;       // a path descriptor of the folder; -1 when it could not be opened
  std::string path;  // its name as the kernel gave it, without a trailing separator ("/" for the root)
  int error = 0;     // the errno why not, when fd is -1
};
const ProgramFolder& programFolder();

// Empty when only root or this program's user can change the object `st` describes; else why
// not, naming it `what` ("its folder").
std::string ownerFault(const struct stat& st, const char* what);

}  // namespace platform

#endif
