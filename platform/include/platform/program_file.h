// Internal to the platform layer: the running program's own file as the kernel names it, and
// whether a file or folder is one only root or this program's user can change.
#ifndef HARLUNE_PLATFORM_PROGRAM_FILE_H
#define HARLUNE_PLATFORM_PROGRAM_FILE_H

#include <sys/stat.h>

#include <string>

namespace platform {

// The executable's full path, however long; empty (errno set) when the system cannot name it.
std::string programFile();

// The executable's folder without a trailing separator ("/" for the root); empty when unknown.
std::string programFolder();

// Empty when only root or this program's user can change the object `st` describes; else why
// not, naming it `what` ("its folder").
std::string ownerFault(const struct stat& st, const char* what);

}  // namespace platform

#endif
