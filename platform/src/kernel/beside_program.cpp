#include "platform/beside_program.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/program_file.h"

namespace platform {

UniqueFd openBesideProgram(const char* name, std::string* why) {
  why->clear();
  // The folder held open since start-up: checked and used as one object, whatever its name
  // now points at.
  const ProgramFolder& folder = programFolder();
  if (folder.fd < 0) {
    *why = std::string("the program's folder is not known: ") + strerror(folder.error);
    return UniqueFd();
  }
  struct stat st;
  if (fstat(folder.fd, &st) != 0) {
    *why = "the program's folder " + folder.path + " cannot be examined: " + strerror(errno);
    return UniqueFd();
  }
  *why = ownerFault(st, "the program's folder");
  if (!why->empty()) return UniqueFd();

  // Not blocked by a pipe put at the name; refused below as no regular file.
  UniqueFd file(openat(folder.fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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
