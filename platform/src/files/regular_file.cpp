#include "regular_file.h"

#include <windows.h>

#include <platform/access_mode.h>
#include <platform/unique_fd.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform_files {
namespace {

// Sharing modes are not enforced: Linux has no mandatory file locks to carry them.
class RegularFile final : public platform::FileObject {
 public:
  RegularFile(platform::UniqueFd fd, bool overlapped, bool writes)
      : FileObject(overlapped), fd_(std::move(fd)), writes_(writes) {}

  DWORD read(void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov) override {
    ssize_t n;
    do {
      n = ov != nullptr ? ::pread(fd_.get(), buffer, size, offsetOf(ov)) : ::read(fd_.get(), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errorOfErrno(errno);
    *transferred = static_cast<DWORD>(n);
    // Reading at the end of a file with an offset is an error in Win32, not an empty read.
    if (n == 0 && ov != nullptr && size > 0) return ERROR_HANDLE_EOF;
    return ERROR_SUCCESS;
  }

  DWORD write(const void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov) override {
    ssize_t n;
    do {
      n = ov != nullptr ? ::pwrite(fd_.get(), buffer, size, offsetOf(ov)) : ::write(fd_.get(), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errorOfErrno(errno);
    *transferred = static_cast<DWORD>(n);
    return ERROR_SUCCESS;
  }

  DWORD flush() override {
    if (!writes_) return ERROR_ACCESS_DENIED;
    return ::fsync(fd_.get()) == 0 ? ERROR_SUCCESS : errorOfErrno(errno);
  }

  DWORD size(ULONGLONG* bytes) override {
    struct stat st;
    const DWORD error = status(&st);
    if (error == ERROR_SUCCESS) *bytes = static_cast<ULONGLONG>(st.st_size);
    return error;
  }

  DWORD status(struct stat* st) override { return ::fstat(fd_.get(), st) == 0 ? ERROR_SUCCESS : errorOfErrno(errno); }

 private:
  static off_t offsetOf(const OVERLAPPED* ov) {
    return static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset);
  }

  const platform::UniqueFd fd_;
  const bool writes_;
};

}  // namespace

bool pathOfWide(const wchar_t* path, std::string* out) {
  if (path == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  out->assign(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, &(*out)[0], size, nullptr, nullptr);
  out->resize(static_cast<size_t>(size - 1));
  return true;
}

FILETIME fileTimeOf(const struct timespec& t) {
  const uint64_t ticks = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull + t.tv_nsec / 100;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD errorOfErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EFAULT: return ERROR_NOACCESS;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    default: return ERROR_GEN_FAILURE;
  }
}

namespace {

int openRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

DWORD openRegularFile(const char* path, DWORD access, DWORD disposition, DWORD flagsAndAttributes,
                      const SECURITY_ATTRIBUTES* security, platform::Ref<platform::FileObject>* out, bool* existed) {
  // Without waiting: a pipe's open would otherwise block until its other end opens.
  int flags = O_CLOEXEC | O_NONBLOCK;
  const bool noFollow = (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
  if (noFollow) flags |= O_NOFOLLOW;
  const bool reads = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
  const bool writes = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  bool creates = true;
  int existingFlags = flags;  // how a file that is already there is opened
  switch (disposition) {
    case CREATE_NEW: break;
    case CREATE_ALWAYS: existingFlags |= O_TRUNC; break;
    case OPEN_ALWAYS: break;
    case OPEN_EXISTING: creates = false; break;
    case TRUNCATE_EXISTING:
      if (!writes) return ERROR_INVALID_PARAMETER;
      existingFlags |= O_TRUNC;
      creates = false;
      break;
    default: return ERROR_INVALID_PARAMETER;
  }
  const mode_t mode =
      platform::accessModeOf(security, (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0400 : 0600);
  *existed = false;
  platform::UniqueFd fd;
  // Made here or found: only a file this call makes gets the caller's (or the private) access.
  for (int attempt = 0; !fd && attempt < 8; ++attempt) {
    if (creates) {
      fd.reset(openRetrying(path, flags | O_CREAT | O_EXCL, mode));
      if (fd) {
        if (!platform::applyAccessMode(fd.get(), mode)) {
          const int error = errno;
          fd.reset();
          ::unlink(path);
          return errorOfErrno(error);
        }
        break;
      }
      if (errno != EEXIST) return errorOfErrno(errno);
      if (disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
    }
    fd.reset(openRetrying(path, existingFlags, 0));
    if (fd) {
      *existed = creates;
      break;
    }
    // A link not followed, or a pipe with no reader opened for writing.
    if ((noFollow && errno == ELOOP) || errno == ENXIO) return ERROR_CANT_ACCESS_FILE;
    // Removed between the two opens: make it after all.
    if (!creates || errno != ENOENT) return errorOfErrno(errno);
  }
  if (!fd) return ERROR_FILE_NOT_FOUND;  // a dangling link, or a file that keeps vanishing
  // Directories open only as directories in Win32, which the layer does not offer; anything
  // else that is not a regular file has no counterpart on a Windows file system.
  struct stat st;
  DWORD refused = ERROR_SUCCESS;
  if (::fstat(fd.get(), &st) != 0) refused = errorOfErrno(errno);
  else if (S_ISDIR(st.st_mode)) refused = ERROR_ACCESS_DENIED;
  else if (!S_ISREG(st.st_mode)) refused = ERROR_CANT_ACCESS_FILE;
  else if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) refused = errorOfErrno(errno);
  if (refused != ERROR_SUCCESS) return refused;
  *out = platform::makeRef<RegularFile>(std::move(fd), (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0, writes);
  return ERROR_SUCCESS;
}

}  // namespace platform_files
