// The folders are judged on open descriptors, and the one below the home is made and opened
// relative to the home's descriptor: a link or a folder swapped in at a path between the
// check and the use can lead nowhere else.
#include "user_object_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <platform/account_home.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

constexpr char kHomeSubfolder[] = ".harlune-objects";

std::string kindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISREG(st.st_mode)) return "a file";
  return "an entry";
}

std::string octal(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string failed(const char* what) { return std::string(what) + ": " + strerror(errno); }

// Opens the folder `name` (relative to `at`, or a path) without following a link at its last
// step; on failure says what is there instead.
UniqueFd openFolderNoLink(int at, const std::string& name, std::string* why) {
  UniqueFd fd(openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd) return fd;
  const int error = errno;
  struct stat st;
  if (error == ENOENT) {
    *why = "missing";
  } else if ((error == ELOOP || error == ENOTDIR) && fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    *why = kindOf(st) + " of user " + std::to_string(st.st_uid) + ", not a folder";
  } else {
    errno = error;
    *why = failed("cannot be opened");
  }
  return UniqueFd();
}

// Empty when the open folder `fd` is user `uid`'s; else why not.
std::string whyNotOwned(int fd, uid_t uid, struct stat* st) {
  if (fstat(fd, st) != 0) return failed("cannot be read");
  if (st->st_uid != uid) return "a folder of user " + std::to_string(st->st_uid);
  return "";
}

// The home, only when it is the user's own and no other user may write to it. A link to the
// home is followed: what counts is the folder opened.
UniqueFd openHome(uid_t uid, const std::string& home, std::string* why) {
  if (home.empty()) {
    *why = "the password database names none";
    return UniqueFd();
  }
  UniqueFd fd(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    *why = failed("cannot be opened");
    return fd;
  }
  struct stat st;
  *why = whyNotOwned(fd.get(), uid, &st);
  if (why->empty() && (st.st_mode & 022) != 0) *why = "mode " + octal(st.st_mode) + ": others may write to it";
  if (!why->empty()) fd.reset();
  return fd;
}

// Entries of another user's are taken out of the user's folder on every open, not only when it
// is found open to others: those that came in while it was stay after it is made private, and
// would stand at objects' names for good after one start that could not take them out. A tree
// made deeper than this, only to wear out the stack, refuses the folder instead.
constexpr int kMaxRemovedDepth = 16;

// Takes out of the folder `fd` (`at` in the reasons, empty for the user's folder) every entry
// but those of user `*keep` (none kept when null), a folder with all it holds. Empty when all
// are gone; else why not, naming what stays. `removed` counts what went at this level.
std::string removeEntries(int fd, const std::string& at, const uid_t* keep, int depth, int* removed) {
  if (depth > kMaxRemovedDepth) return at + " is more than " + std::to_string(kMaxRemovedDepth) + " folders deep";
  std::vector<std::string> names;
  if (!folderEntries(fd, &names)) return (at.empty() ? "" : at + " ") + failed("cannot be listed");
  for (const std::string& name : names) {
    const std::string inner = at.empty() ? name : at + "/" + name;
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return inner + " in it " + failed("cannot be examined");
    }
    if (keep != nullptr && st.st_uid == *keep) continue;
    const std::string what = kindOf(st) + " of user " + std::to_string(st.st_uid) + " in it, " + inner + ", ";
    if (S_ISDIR(st.st_mode)) {
      UniqueFd sub(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub && errno == ENOENT) continue;
      if (!sub) return what + failed("cannot be opened");
      const std::string why = removeEntries(sub.get(), inner, nullptr, depth + 1, nullptr);
      if (!why.empty()) return why;
    }
    if (unlinkat(fd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
      return what + failed("cannot be removed");
    }
    if (removed != nullptr) ++*removed;
  }
  return "";
}

// The folder `name` in the user's private folder `parent`, made where missing, and only the
// user's own real folder; its mode is set to 0700 whatever the umask made of it. One that others
// could write to is made private first, so that nothing more comes in; then whatever others left
// in it is taken out.
UniqueFd openOwnSubfolder(int parent, const char* name, uid_t uid, std::string* why) {
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    *why = failed("cannot be made");
    return UniqueFd();
  }
  UniqueFd fd = openFolderNoLink(parent, name, why);
  if (!fd) return fd;
  struct stat st;
  *why = whyNotOwned(fd.get(), uid, &st);
  if (why->empty() && (st.st_mode & 07777) != 0700 && fchmod(fd.get(), 0700) != 0) *why = failed("cannot be made private");
  int removed = 0;
  if (why->empty()) {
    *why = removeEntries(fd.get(), "", &uid, 0, &removed);
    if (!why->empty()) *why = "mode " + octal(st.st_mode) + ": " + *why;
  }
  if (removed > 0) {
    OutputDebugStringA(("[kernel] named objects: " + std::string(name) + " (found with mode " + octal(st.st_mode) +
                        ") held entries of other users; " + std::to_string(removed) + " of them removed")
                           .c_str());
  }
  if (!why->empty()) fd.reset();
  return fd;
}

// The home found first for the user, kept for the rest of the process; a failed look-up is
// tried again on the next call.
std::string homeOf(uid_t uid) {
  static std::mutex lock;
  static uid_t knownUid = 0;
  static std::string knownHome;
  std::lock_guard<std::mutex> g(lock);
  if (knownHome.empty() || knownUid != uid) {
    std::string home = platform::accountHome(uid);
    if (home.empty()) return home;
    knownUid = uid;
    knownHome = std::move(home);
  }
  return knownHome;
}

std::atomic<bool> saidNone{false};

void sayOnce(std::atomic<bool>& said, const std::string& line) {
  if (!said.exchange(true)) OutputDebugStringA(line.c_str());
}

}  // namespace

std::string whyNotOwnFile(int fd, uid_t uid) {
  struct stat st;
  if (fstat(fd, &st) != 0) return failed("cannot be examined");
  if (!S_ISREG(st.st_mode)) return kindOf(st) + ", not a file";
  if (st.st_uid != uid) return "a file of user " + std::to_string(st.st_uid);
  // None: its last user removed it meanwhile, which the caller's own look at the name tells.
  if (st.st_nlink > 1) return "a file with " + std::to_string(st.st_nlink) + " names";
  return "";
}

bool folderEntries(int folder, std::vector<std::string>* names) {
  // A listing of its own: the folder's descriptor keeps its place for whoever holds it.
  UniqueFd listed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed) return false;
  DIR* const opened = fdopendir(listed.get());
  if (opened == nullptr) return false;
  listed.release();  // the listing closes it
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, closedir);
  names->clear();
  errno = 0;
  while (const struct dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
    errno = 0;
  }
  return errno == 0;
}

UserObjectDirectory openUserObjectDirectory(uid_t uid, const std::string& home) {
  UserObjectDirectory result;
  std::string why;
  UniqueFd parent = openHome(uid, home, &why);
  if (parent) {
    result.path = home + "/" + kHomeSubfolder;
    result.fd = openOwnSubfolder(parent.get(), kHomeSubfolder, uid, &why);
    if (result.fd) return result;
    result.why = result.path + ": " + why;
  } else {
    result.why = "home" + (home.empty() ? "" : " " + home) + ": " + why;
  }
  result.path.clear();
  return result;
}

UserObjectDirectory openUserObjectDirectory() {
  const uid_t uid = geteuid();
  UserObjectDirectory folder = openUserObjectDirectory(uid, homeOf(uid));
  if (!folder.fd) {
    sayOnce(saidNone, "[kernel] named objects: user " + std::to_string(uid) +
                          " has no folder of its own for them (" + folder.why +
                          "); every named mutex and semaphore fails with access denied (a second copy of a "
                          "program cannot find the first)");
  }
  return folder;
}

}  // namespace platform
