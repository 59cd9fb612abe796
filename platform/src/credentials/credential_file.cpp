#include "credential_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <objbase.h>
#include <windows.h>


#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/credential_store.h"
#include "platform/unique_fd.h"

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

void report(const std::string& line) { OutputDebugStringA(("[credentials] " + line + "\n").c_str()); }

// Only we or root can change what the folder holds (so no one else can swap a link in it).
bool ownFolder(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder `name` in `parent`, made (0700) when `create` and missing. A link is followed only
// where it is ours or root's in a folder only we or root can change; any other (another user's
// link in their home pointing at /etc) is refused. None with errno set.
UniqueFd openFolderIn(int parent, const std::string& name, bool create, const std::string& at) {
  if (create && mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
  struct stat st;
  if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return UniqueFd();
  int follow = O_NOFOLLOW;
  if (S_ISLNK(st.st_mode)) {
    if ((st.st_uid != geteuid() && st.st_uid != 0) || !ownFolder(parent)) {
      report("the link " + at + " is another user's, or in a folder others can change; it is not followed");
      errno = ELOOP;
      return UniqueFd();
    }
    follow = 0;
  }
  return UniqueFd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | follow | O_CLOEXEC));
}

// The folder at the absolute `path`, entered one name at a time through descriptors, each made
// (0700) when `create` and missing. None with errno set.
UniqueFd openFolderPath(const std::string& path, bool create) {
  if (path.empty() || path[0] != '/') {
    errno = ENOENT;
    return UniqueFd();
  }
  UniqueFd folder(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  size_t start = 1;
  while (folder && start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      errno = EACCES;
      return UniqueFd();
    }
    folder = openFolderIn(folder.get(), name, create, path.substr(0, end));
  }
  return folder;
}

// The store's own folder in its parent, looked at without following a link: a link planted in
// its place is reported and replaced by a folder of ours; a folder of another owner, or one others
// may write into, is refused. Gives the open folder, or none with errno set (ENOENT when it is
// not there and `create` is false).
UniqueFd openStoreFolder(const std::string& directory, bool create) {
  const size_t slash = directory.find_last_of('/');
  if (slash == std::string::npos || slash + 1 >= directory.size()) {
    errno = ENOENT;
    return UniqueFd();
  }
  const UniqueFd parent = openFolderPath(directory.substr(0, slash), create);
  if (!parent) return UniqueFd();
  const std::string name = directory.substr(slash + 1);
  struct stat st;
  if (fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    report("a link stood in place of the store folder " + directory + "; it is removed, its target left alone");
    if (unlinkat(parent.get(), name.c_str(), 0) != 0) return UniqueFd();
  }
  if (create && mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
  UniqueFd fd(openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fd;
  struct stat opened;
  if (fstat(fd.get(), &opened) != 0) return UniqueFd();
  if (opened.st_uid != geteuid() || (opened.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    report("the store folder " + directory + " is not the user's own and private; nothing is written to it");
    errno = EACCES;
    return UniqueFd();
  }
  return fd;
}

// A name in the folder no one can have planted a link at beforehand.
std::string randomName(const char* prefix) {
  GUID g;
  CoCreateGuid(&g);
  char name[64];
  snprintf(name, sizeof name, "%s.%08lx%04x%04x", prefix, static_cast<unsigned long>(g.Data1), g.Data2, g.Data3);
  return name;
}

uint32_t win32Error(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    default:
      return ERROR_WRITE_FAULT;
  }
}

bool readFile(int folder, const char* name, std::string& bytes, int& error) {
  const UniqueFd fd(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    error = errno;
    return false;
  }
  // The store holds passwords in clear: the buffer is sized once, and a copy left behind by
  // growing it, or by the chunk read, is wiped.
  struct stat st;
  if (fstat(fd.get(), &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[4096];
  bool read_all = true;
  for (;;) {
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      read_all = false;
      break;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > bytes.capacity()) {
      std::string larger;
      larger.reserve(2 * (bytes.size() + static_cast<size_t>(n)));
      larger = bytes;
      explicit_bzero(&bytes[0], bytes.size());
      bytes.swap(larger);
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  explicit_bzero(chunk, sizeof chunk);
  if (!read_all) explicit_bzero(&bytes[0], bytes.size());
  return read_all;
}

// The new content goes to a file of its own that then replaces the store, so that a crash
// leaves either the old store or the new one. The file is made new under a random name
// through the folder's descriptor and never through a link: a link planted at a name of
// ours is not followed, and its target is not written.
uint32_t writeStore(int folder, const std::string& bytes) {
  struct stat st;
  if (fstatat(folder, "store.new", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    report("a link stands at store.new in the store folder; it is not followed");
  }
  std::string temporary;
  UniqueFd fd;
  for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
    temporary = randomName("store.new");
    fd.reset(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) break;
  }
  if (!fd) return win32Error(errno);
  fchmod(fd.get(), 0600);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      fd.reset();
      unlinkat(folder, temporary.c_str(), 0);
      return win32Error(error);
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd.get()) != 0 || fd.close() != 0) {
    unlinkat(folder, temporary.c_str(), 0);
    return ERROR_WRITE_FAULT;
  }
  if (renameat(folder, temporary.c_str(), folder, kStoreName + 1) != 0) {
    const int error = errno;
    unlinkat(folder, temporary.c_str(), 0);
    return win32Error(error);
  }
  return ERROR_SUCCESS;
}

// Holds the store's lock file, so that processes of the same user change it one at a time.
class StoreLock {
 public:
  StoreLock(int folder, int operation)
      : fd_(openat(folder, kLockName + 1, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (fd_ && flock(fd_.get(), operation) != 0) {
      const int error = errno;
      fd_.reset();
      errno = error;
    }
  }
  bool held() const { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
};

uint32_t loadEntries(int folder, std::vector<StoredCredential>& entries) {
  std::string bytes;
  int error = 0;
  if (!readFile(folder, kStoreName + 1, bytes, error)) {
    if (error == ENOENT) return ERROR_SUCCESS;
    if (error == ELOOP) {
      // Planted: not read, and replaced (never written through) by the next write.
      report("a link stands in place of the store file; it is not followed, its target is left alone");
      return ERROR_SUCCESS;
    }
    return win32Error(error);
  }
  // A damaged store would otherwise lock the user out of every later write.
  const bool decoded = decodeStore(bytes, entries);
  explicit_bzero(&bytes[0], bytes.size());
  if (!decoded) {
    OutputDebugStringA("credentials: the store file is damaged and is started anew");
    entries.clear();
  }
  return ERROR_SUCCESS;
}

}  // namespace

void wipeSecret(StoredCredential& entry) { explicit_bzero(&entry.blob[0], entry.blob.size()); }

void wipeSecrets(std::vector<StoredCredential>& entries) {
  for (StoredCredential& e : entries) wipeSecret(e);
}

std::string encodeStore(const std::vector<StoredCredential>& entries) {
  // Sized once: growing it would free partial copies of the passwords unwiped.
  size_t size = sizeof kMagic + 4;
  for (const StoredCredential& e : entries) {
    size += 3 * 4 + 8 + 5 * 4 + e.targetName.size() + e.comment.size() + e.targetAlias.size() + e.userName.size() +
            e.blob.size();
  }
  std::string out;
  out.reserve(size);
  out.assign(kMagic, sizeof kMagic);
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
  const UniqueFd folder = openStoreFolder(storeDirectory(), true);
  if (!folder) return win32Error(errno);
  uint32_t result = ERROR_SUCCESS;
  {
    StoreLock lock(folder.get(), LOCK_EX);
    std::vector<StoredCredential> entries;
    if (!lock.held()) {
      result = win32Error(errno);
    } else if ((result = loadEntries(folder.get(), entries)) == ERROR_SUCCESS && change(entries, context)) {
      std::string bytes = encodeStore(entries);
      result = writeStore(folder.get(), bytes);
      // The encoded store holds the passwords in clear.
      explicit_bzero(&bytes[0], bytes.size());
    }
    wipeSecrets(entries);
  }
  return result;
}

uint32_t readStore(std::vector<StoredCredential>& entries) {
  const UniqueFd folder = openStoreFolder(storeDirectory(), false);
  // No store yet: nothing stored.
  if (!folder && errno == ENOENT) return ERROR_SUCCESS;
  if (!folder) return win32Error(errno);
  StoreLock lock(folder.get(), LOCK_SH);
  return lock.held() ? loadEntries(folder.get(), entries) : win32Error(errno);
}

}  // namespace credentials
}  // namespace platform
