// A user's home as the account database gives it, and root's own base folders taken from there
// rather than from an environment that may be the desktop user's who started the program.
// Thread: accountHome any; useAccountHomeAsRoot once at the start, before any other thread.
#ifndef HARLUNE_PLATFORM_ACCOUNT_HOME_H
#define HARLUNE_PLATFORM_ACCOUNT_HOME_H

#include <sys/types.h>

#include <string>

namespace platform {

// The home of `uid` in the account database; empty when it has none there.
std::string accountHome(uid_t uid);

// Running as root: HOME becomes the account's home, and the variables that would send root's
// libraries (the display's, the fonts') to other folders for their settings, caches and
// temporary files are taken out, so that root reads and makes nothing where a kept environment
// points. Elsewhere nothing changes: the user's own environment is theirs.
void useAccountHomeAsRoot();

}  // namespace platform

#endif
