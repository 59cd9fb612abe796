// A user's home as the account database gives it (root's environment rules build on it:
// root_environment.h). Thread: any.
#ifndef HARLUNE_PLATFORM_ACCOUNT_HOME_H
#define HARLUNE_PLATFORM_ACCOUNT_HOME_H

#include <sys/types.h>

#include <string>

namespace platform {

// The home of `uid` in the account database; empty when it has none there.
std::string accountHome(uid_t uid);

}  // namespace platform

#endif
