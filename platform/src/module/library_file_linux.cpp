#include "library_file_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/program_file.h"

namespace platform {
namespace {

// Windows' rule: no extension means ".dll", a trailing dot means none at all.
std::string withExtension(std::string name) {
  const size_t slash = name.find_last_of('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (!base.empty() && base.back() == '.') {
    name.pop_back();
  } else if (base.find('.') == std::string::npos) {
    name += ".dll";
  }
  return name;
}

// Whether anything is there: a link or a pipe found here is refused here, not passed over for
// a file of that name in the next folder searched.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The folder a library was found in, held open, and its name in it.
struct Found {
  int folder = -1;      // the program's folder, held by the kernel area; else
  UniqueFd ownFolder;   // a folder opened here
  std::string name;
};

// A path's folder, opened without following a link in its own name; those above it are
// followed, as the program's own are. 0, or the error and `why`.
DWORD openFolderOf(const std::string& path, Found* found, std::string* why) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  found->name = path.substr(slash + 1);
  found->ownFolder.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!found->ownFolder) {
    const int error = errno;
    struct stat st;
    if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      *why = "its folder is a link, which is not followed";
      return ERROR_ACCESS_DENIED;
    }
    *why = std::string("its folder cannot be opened: ") + strerror(error);
    return error == EACCES ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND;
  }
  found->folder = found->ownFolder.get();
  return 0;
}

// A bare file name is searched in the program's folder first (through the descriptor it was
// entered by, never its name), then the current one; any other name is taken as it is. When the
// program's own folder cannot be named, a bare name finds nothing: no other folder stands in
// for it.
DWORD locate(std::string requested, Found* found, std::string* path, std::string* why) {
  std::replace(requested.begin(), requested.end(), '\\', '/');
  const std::string name = withExtension(requested);
  if (name.find('/') == std::string::npos) {
    const ProgramFolder& own = programFolder();
    if (own.fd < 0) {
      *why = std::string("the program's own folder is not known (") + strerror(own.error) + ")";
      return ERROR_MOD_NOT_FOUND;
    }
    struct stat st;
    if (fstatat(own.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      found->folder = own.fd;
      found->name = name;
      *path = own.path + (own.path == "/" ? "" : "/") + name;
      return 0;
    }
    if (!exists(name)) return ERROR_MOD_NOT_FOUND;
    *path = "./" + name;
  } else {
    if (!exists(name)) return ERROR_MOD_NOT_FOUND;
    *path = name;
  }
  const DWORD error = openFolderOf(*path, found, why);
  if (error != 0) return error;
  // Known by its full path from here on (GetModuleFileName).
  const size_t slash = path->find_last_of('/');
  char real[PATH_MAX];
  if (realpath(slash == 0 ? "/" : path->substr(0, slash).c_str(), real) != nullptr) {
    *path = std::string(real) + (real[1] != 0 ? "/" : "") + found->name;
  }
  return 0;
}

}  // namespace

DWORD LibraryFile::open(const std::string& requested, std::string* why) {
  Found found;
  const DWORD error = locate(requested, &found, &path_, why);
  if (error != 0) return error;
  struct stat st;
  if (fstat(found.folder, &st) != 0) {
    *why = std::string("its folder cannot be examined: ") + strerror(errno);
    return ERROR_MOD_NOT_FOUND;
  }
  *why = ownerFault(st, "its folder");
  if (!why->empty()) return ERROR_ACCESS_DENIED;

  // Opened once, here: what is judged is what is read, even if the name is pointed elsewhere
  // meanwhile. A pipe put there does not block the open, and is refused as no regular file.
  UniqueFd fd(openat(found.folder, found.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    *why = error == ELOOP ? "it is a link, which is not followed" : strerror(error);
    return error == ELOOP || error == EACCES ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND;
  }
  if (fstat(fd.get(), &st) != 0) {
    *why = std::string("it cannot be examined: ") + strerror(errno);
    return ERROR_MOD_NOT_FOUND;
  }
  *why = ownerFault(st, "it");
  if (!why->empty()) return ERROR_ACCESS_DENIED;
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return ERROR_BAD_EXE_FORMAT;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  size_ = st.st_size;
  fd_ = std::move(fd);
  return 0;
}

DWORD LibraryFile::read(size_t limit, std::unique_ptr<unsigned char[]>* bytes, size_t* size, std::string* why) const {
  if (static_cast<uint64_t>(size_) > limit) {
    *why = "it is larger than " + std::to_string(limit >> 20) + " MiB (" + std::to_string(size_) + " bytes)";
    return ERROR_BAD_EXE_FORMAT;
  }
  // One byte more than its size: a file that grew since is seen to have.
  const size_t room = static_cast<size_t>(size_) + 1;
  bytes->reset(new unsigned char[room]);
  size_t done = 0;
  while (done < room) {
    const ssize_t n = pread(fd_.get(), bytes->get() + done, room - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::string("it cannot be read: ") + strerror(errno);
      return ERROR_BAD_EXE_FORMAT;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == room) {
    *why = "it grew while it was read";
    return ERROR_BAD_EXE_FORMAT;
  }
  *size = done;
  return 0;
}

}  // namespace platform
