// Starting the desktop's opener for one address: no shell between, the address its one argument,
// a session of its own with no controlling terminal, /dev/null for its standard streams and none
// of the program's other descriptors, all before any change of user; the umask the program found
// at its start, and, for a desktop user the program runs as root for, that user's identity,
// groups, environment (built for them, nothing of root's), home, a session keyring of their own
// and the system's default limit of open files. The opener runs detached; a thread of its own reaps it.
// Thread: any.
#ifndef HARLUNE_PLATFORM_SHELL_OPENER_START_H
#define HARLUNE_PLATFORM_SHELL_OPENER_START_H

#include <string>

#include "desktop_user.h"

namespace platform {
namespace shell {

// 0 once `program` (a path the process layer resolved) runs with argv {`name`, `address`}; else
// the errno of what failed (the start, the change of user, the exec). With `user` it never runs
// as root: a change of user that fails ends the child before the exec.
int startOpener(const std::string& program, const char* name, const std::string& address, const DesktopUser* user);

}  // namespace shell
}  // namespace platform

#endif
