// Whether a program's path may be trusted by a program that runs as root: followed as the kernel
// follows it, every folder a name is looked up in, every link on the way and the file at the end
// are such that no user but root or this program's can change them.
// Thread: any; it only looks at the file system.
#ifndef HARLUNE_PLATFORM_PROCESS_TRUSTED_PATH_H
#define HARLUNE_PLATFORM_PROCESS_TRUSTED_PATH_H

#include <string>

namespace platform {

// For an absolute `path`: true with `*resolved` (the same file by a path free of links, which is
// what should then be started) when the way to it and the regular file at its end are sound.
// False otherwise, with `*fault` saying why, or empty when nothing is at that path. A folder that
// others may write but that has the sticky bit (/tmp) is sound for what lies in it that belongs
// to root or this program's user: nobody else may rename or remove that.
bool followTrusted(const std::string& path, std::string* resolved, std::string* fault);

}  // namespace platform

#endif
