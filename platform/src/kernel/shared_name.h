#ifndef PLATFORM_KERNEL_SHARED_NAME_H
#define PLATFORM_KERNEL_SHARED_NAME_H

// The name rules of the named objects (semaphores, mutexes).

#include <string>

namespace platform {

// "Global\" and "Local\" name the same namespace here, the user's. Gives the UTF-8 file-name
// part of a kernel object name; false for a name that is empty, too long or holds a
// path separator or a control character.
bool sharedName(const std::wstring& wide, std::string* name);

}  // namespace platform

#endif
