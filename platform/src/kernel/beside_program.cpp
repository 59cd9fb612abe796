#include "platform/beside_program.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/program_file.h"

namespace platform {

UniqueFd openBesideProgram(const char* name, std::string* why) {
  why->clear();
  const std::string folderPath = programFolder();
  if (folderPath.empty()) {
    *why = std::string("the program's folder is not known: ") + strerror(errno);
    return UniqueFd();
  }
  UniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!folder || fstat(folder.get(), &st) != 0) {
    *why = "the program's folder " + folderPath + " cannot be opened: " + strerror(errno);
    return UniqueFd();
  }
  *why = ownerFault(st, "the program's folder");
  if (!why->empty()) return UniqueFd();

  // Not blocked by a pipe put at the name; refused below as no regular file.
  UniqueFd file(openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    const int error = errno;
    if (error == ELOOP) {
      *why = std::string(name) + " is a link, which is not followed";
    } else if (error != ENOENT) {
      *why = std::string(name) + " cannot be opened: " + strerror(error);
    }
    return UniqueFd();
  }
  if (fstat(file.get(), &st) != 0) {
    *why = std::string(name) + " cannot be examined: " + strerror(errno);
    return UniqueFd();
  }
  *why = ownerFault(st, name);
  if (why->empty() && !S_ISREG(st.st_mode)) *why = std::string(name) + " is not a regular file";
  if (!why->empty()) return UniqueFd();
  return file;
}

}  // namespace platform
