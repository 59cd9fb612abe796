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
// true with `*user` set; true and empty when the program does not run as root (what it starts
// runs as itself). False (with `*why`) when it runs as root and no desktop user can be known (no
// mark, a mark naming root, one naming no account): nothing is then started at all, rather than
// started as root on the desktop's display.
bool desktopUser(std::optional<DesktopUser>* user, std::string* why);

// The environment a program started for `user` gets, built from a short list rather than filtered
// from `environment` (NAME=value texts): the display and language as they are, the display's
// cookie only where it is a file of the user's, a plain PATH, their home, names and shell from the
// account, and their session's runtime folder and bus where those are theirs. Nothing else.
std::vector<std::string> environmentFor(const DesktopUser& user, const std::vector<std::string>& environment);

}  // namespace shell
}  // namespace platform

#endif
