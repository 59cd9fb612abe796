// The SIDs that stand for this system's users and groups, shared by file descriptors and the
// process token.
#pragma once

#include <windows.h>

#include <sys/types.h>

#include <string>

namespace platform_files {

// root is SYSTEM (S-1-5-18); any other user S-1-22-1-<uid>, a group S-1-22-2-<gid>, the
// names Unix users and groups carry among Windows machines.
std::string sidOfUser(uid_t uid);
std::string sidOfGroup(gid_t gid);
// Everyone, S-1-1-0.
std::string sidOfEveryone();

}  // namespace platform_files
