// What root takes from an environment that may be the desktop user's who started it (sudo,
// pkexec, a kept environment), in one place: its home and base folders from its own account,
// no variable that would send root's libraries (the display's, the cursors', the fonts', the
// input/output library's modules) to another user's folders, its own runtime folder only, and
// a peer (a session bus) trusted only when it is its own user's or root's. Elsewhere the user's
// own environment is theirs and nothing changes.
// Thread: useRootsOwnEnvironment once at the start, before any other thread; the rest any.
#ifndef HARLUNE_PLATFORM_ROOT_ENVIRONMENT_H
#define HARLUNE_PLATFORM_ROOT_ENVIRONMENT_H

#include <sys/types.h>

#include <string>

namespace platform {

// The variables root drops at its start: each names a folder or file a library reads, loads
// or writes (as root, the system's defaults and root's home stand instead).
extern const char* const kRootDroppedVariables[];
extern const size_t kRootDroppedVariableCount;

// Running as root: HOME becomes the account's home, every variable of kRootDroppedVariables
// goes, and XDG_RUNTIME_DIR stays only when it is root's own. Not root: nothing changes.
void useRootsOwnEnvironment();

// The runtime folder the process may use: XDG_RUNTIME_DIR, as root only when it is root's own
// (/run/user/0); empty when there is none to use.
std::string runtimeFolder();

// The process's home: root's from its account (never HOME); a user's HOME when absolute, else
// the account's. "/root" (logged) when root's account names none.
std::string homeFolder();

// The folder of the user's data (the base-directory convention's data home): as root always
// under root's home, never XDG_DATA_HOME.
std::string dataFolder();

// Whether a peer of the given user (the other end of a socket) is one the process may hand its
// secrets to: its own user, or root.
bool trustedPeer(uid_t peer);

}  // namespace platform

#endif
