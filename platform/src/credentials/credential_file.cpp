#include "credential_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cctype>

#include "platform/credential_store.h"

namespace platform {
namespace credentials {

namespace {

constexpr char kMagic[8] = {'H', 'L', 'C', 'R', 'E', 'D', '1', '\n'};
constexpr char kStoreName[] = "/store";
constexpr char kLockName[] = "/store.lock";
// Far more than a user keeps; a larger count is a damaged file.
constexpr uint32_t kMaxEntries = 4096;
constexpr uint32_t kMaxField = 1u << 20;

void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putU64(std::string& out, uint64_t v) {
  putU32(out, static_cast<uint32_t>(v));
  putU32(out, static_cast<uint32_t>(v >> 32));
}

void putText(std::string& out, const std::string& text) {
  putU32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

struct Reader {
  const std::string& bytes;
  size_t at = 0;

  bool u32(uint32_t& v) {
    if (bytes.size() - at < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    at += 4;
    return true;
  }
  bool u64(uint64_t& v) {
    uint32_t low, high;
    if (!u32(low) || !u32(high)) return false;
    v = (static_cast<uint64_t>(high) << 32) | low;
    return true;
  }
  bool text(std::string& out) {
    uint32_t n;
    if (!u32(n) || n > kMaxField || bytes.size() - at < n) return false;
    out.assign(bytes, at, n);
    at += n;
    return true;
  }
};

// Creates the directory and its parents, each readable by the owner only when made here.
bool makeDirectories(const std::string& path) {
  for (size_t slash = 1; slash <= path.size(); ++slash) {
    if (slash != path.size() && path[slash] != '/') continue;
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

uint32_t win32Error(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    default:
      return ERROR_WRITE_FAULT;
  }
}

bool readFile(const std::string& path, std::string& bytes, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// The new content goes to a file of its own that then replaces the store, so that a crash
// leaves either the old store or the new one.
uint32_t writeStore(const std::string& directory, const std::string& bytes) {
  const std::string path = directory + kStoreName;
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return win32Error(errno);
  fchmod(fd, 0600);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      unlink(temporary.c_str());
      return win32Error(error);
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(temporary.c_str());
    return ERROR_WRITE_FAULT;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return win32Error(error);
  }
  return ERROR_SUCCESS;
}

// Holds the store's lock file, so that processes of the same user change it one at a time.
class StoreLock {
 public:
  StoreLock(const std::string& directory, int operation) {
    fd_ = open((directory + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && flock(fd_, operation) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

uint32_t loadEntries(const std::string& directory, std::vector<StoredCredential>& entries) {
  std::string bytes;
  int error = 0;
  if (!readFile(directory + kStoreName, bytes, error)) {
    if (error == ENOENT) return ERROR_SUCCESS;
    return win32Error(error);
  }
  // A damaged store would otherwise lock the user out of every later write.
  if (!decodeStore(bytes, entries)) {
    OutputDebugStringA("credentials: the store file is damaged and is started anew");
    entries.clear();
  }
  return ERROR_SUCCESS;
}

}  // namespace

std::string encodeStore(const std::vector<StoredCredential>& entries) {
  std::string out(kMagic, sizeof kMagic);
  putU32(out, static_cast<uint32_t>(entries.size()));
  for (const StoredCredential& e : entries) {
    putU32(out, e.type);
    putU32(out, e.persist);
    putU32(out, e.flags);
    putU64(out, e.lastWritten);
    putText(out, e.targetName);
    putText(out, e.comment);
    putText(out, e.targetAlias);
    putText(out, e.userName);
    putText(out, e.blob);
  }
  return out;
}

bool decodeStore(const std::string& bytes, std::vector<StoredCredential>& entries) {
  if (bytes.size() < sizeof kMagic || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) return false;
  Reader in{bytes, sizeof kMagic};
  uint32_t count;
  if (!in.u32(count) || count > kMaxEntries) return false;
  std::vector<StoredCredential> read(count);
  for (StoredCredential& e : read) {
    if (!in.u32(e.type) || !in.u32(e.persist) || !in.u32(e.flags) || !in.u64(e.lastWritten) ||
        !in.text(e.targetName) || !in.text(e.comment) || !in.text(e.targetAlias) || !in.text(e.userName) ||
        !in.text(e.blob)) {
      return false;
    }
  }
  if (in.at != bytes.size()) return false;
  entries = std::move(read);
  return true;
}

bool sameTarget(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::vector<StoredCredential>::iterator findCredential(std::vector<StoredCredential>& entries,
                                                       const std::string& target, uint32_t type) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->type == type && sameTarget(it->targetName, target)) return it;
  }
  return entries.end();
}

uint32_t updateStore(StoreChange change, void* context) {
  const std::string directory = storeDirectory();
  if (!makeDirectories(directory)) return win32Error(errno);
  StoreLock lock(directory, LOCK_EX);
  if (!lock.held()) return win32Error(errno);
  std::vector<StoredCredential> entries;
  const uint32_t loaded = loadEntries(directory, entries);
  if (loaded != ERROR_SUCCESS) return loaded;
  if (!change(entries, context)) return ERROR_SUCCESS;
  return writeStore(directory, encodeStore(entries));
}

uint32_t readStore(std::vector<StoredCredential>& entries) {
  const std::string directory = storeDirectory();
  if (access(directory.c_str(), F_OK) != 0) return ERROR_SUCCESS;
  StoreLock lock(directory, LOCK_SH);
  if (!lock.held()) return win32Error(errno);
  return loadEntries(directory, entries);
}

}  // namespace credentials
}  // namespace platform
