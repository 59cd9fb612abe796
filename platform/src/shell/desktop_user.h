// The desktop user a program running as root was started for (through sudo or pkexec), and the
// environment a program started for them gets: what a page opened from the program runs as, so
// that the browser is theirs and never root's.
// Thread: any; nothing here is shared.
#ifndef HARLUNE_PLATFORM_SHELL_DESKTOP_USER_H
#define HARLUNE_PLATFORM_SHELL_DESKTOP_USER_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace shell {

struct DesktopUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary, the primary among them
  std::string name;
  std::string home;
  std::string shell;
};

// The user that SUDO_UID or PKEXEC_UID names when this program runs as root for another user:
// true with `*user` set, or true and empty when the program runs as nobody else's. False (with
// `*why`) when such a user is named but cannot be known: nothing should then be started for them
// as root.
bool desktopUser(std::optional<DesktopUser>* user, std::string* why);

// `environment` (NAME=value texts) as `user`'s own: their home, names and shell, their session's
// runtime folder and bus where those are theirs; root's own folders and the elevation's marks left
// out; the rest (display, language) as it is.
std::vector<std::string> environmentFor(const DesktopUser& user, const std::vector<std::string>& environment);

}  // namespace shell
}  // namespace platform

#endif
