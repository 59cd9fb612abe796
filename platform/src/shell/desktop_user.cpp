#include "desktop_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace shell {

namespace {

// What sudo and pkexec leave for the program they start: the id of the user who asked.
constexpr const char* kElevationMarks[] = {"SUDO_UID", "PKEXEC_UID"};

// What a program started for the user takes of the program's environment: the display it shows on
// and the language it speaks. Everything else of root's (its secrets, its agents' sockets, its
// library paths, its history file) stays behind.
constexpr const char* kPassedOn[] = {"DISPLAY", "WAYLAND_DISPLAY", "LANG"};
constexpr const char kLocalePrefix[] = "LC_";

// A search path of the system's own folders, not root's.
constexpr char kPlainPath[] = "PATH=/usr/local/bin:/usr/bin:/bin";

// A user id in decimal, as sudo and pkexec write it; (uid_t)-1 is no user.
bool parseUid(const char* text, uid_t* uid) {
  if (*text == '\0') return false;
  uint64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value >= static_cast<uid_t>(-1)) return false;
  }
  *uid = static_cast<uid_t>(value);
  return true;
}

// The account of `uid`: false when it has none (`*why` says so) or it cannot be read.
bool account(uid_t uid, DesktopUser* user, std::string* why) {
  std::vector<char> buffer(1024);
  struct passwd entry;
  struct passwd* found = nullptr;
  int rc = 0;
  while ((rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE && buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0) {
    *why = "the account of user " + std::to_string(uid) + " cannot be read: " + strerror(rc);
    return false;
  }
  if (found == nullptr) {
    *why = "user " + std::to_string(uid) + " has no account here";
    return false;
  }
  user->uid = uid;
  user->gid = entry.pw_gid;
  user->name = entry.pw_name;
  user->home = entry.pw_dir ? entry.pw_dir : "";
  user->shell = entry.pw_shell ? entry.pw_shell : "";

  int count = 16;
  std::vector<gid_t> groups;
  for (;;) {
    groups.resize(static_cast<size_t>(count));
    const int had = count;
    if (getgrouplist(user->name.c_str(), user->gid, groups.data(), &count) >= 0) break;
    if (count <= had) count = had * 2;  // some systems do not say how many there are
    if (count > 65536) {
      *why = "the groups of user " + user->name + " cannot be read";
      return false;
    }
  }
  groups.resize(static_cast<size_t>(count));
  user->groups = groups;
  return true;
}

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

bool passedOn(const std::string& name) {
  if (name.compare(0, sizeof kLocalePrefix - 1, kLocalePrefix) == 0 && name.size() > sizeof kLocalePrefix - 1) return true;
  for (const char* kept : kPassedOn) {
    if (name == kept) return true;
  }
  return false;
}

bool ownedBy(const std::string& path, uid_t uid, mode_t type) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == uid;
}

}  // namespace

bool desktopUser(std::optional<DesktopUser>* user, std::string* why) {
  user->reset();
  if (geteuid() != 0) return true;
  for (const char* mark : kElevationMarks) {
    const char* text = getenv(mark);
    if (text == nullptr) continue;
    uid_t uid = 0;
    if (!parseUid(text, &uid)) {
      *why = std::string(mark) + " is not a user id (" + text + ")";
      return false;
    }
    if (uid == 0) {
      *why = std::string(mark) + " names root: no desktop user is known to start a program for";
      return false;
    }
    DesktopUser found;
    if (!account(uid, &found, why)) return false;
    *user = std::move(found);
    return true;
  }
  *why = "the program runs as root and was not started for a desktop user (no SUDO_UID or PKEXEC_UID)";
  return false;
}

std::vector<std::string> environmentFor(const DesktopUser& user, const std::vector<std::string>& environment) {
  std::vector<std::string> out;
  for (const std::string& entry : environment) {
    if (passedOn(nameOf(entry))) out.push_back(entry);
  }
  // The display's cookie only where it is the user's own file: root's would hand them root's
  // access to every display root may reach.
  for (const std::string& entry : environment) {
    if (nameOf(entry) != "XAUTHORITY") continue;
    const std::string path = entry.substr(entry.find('=') + 1);
    if (!path.empty() && path[0] == '/' && ownedBy(path, user.uid, S_IFREG)) out.push_back(entry);
  }
  out.push_back(kPlainPath);
  out.push_back("HOME=" + user.home);
  out.push_back("USER=" + user.name);
  out.push_back("LOGNAME=" + user.name);
  if (!user.shell.empty()) out.push_back("SHELL=" + user.shell);
  // The session's own folder and bus, where the system keeps them for the user.
  const std::string runtime = "/run/user/" + std::to_string(user.uid);
  if (ownedBy(runtime, user.uid, S_IFDIR)) {
    out.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (ownedBy(runtime + "/bus", user.uid, S_IFSOCK)) out.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
  }
  return out;
}

}  // namespace shell
}  // namespace platform
