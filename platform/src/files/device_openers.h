// The openers that device areas registered for "\\.\" paths.
#pragma once

#include <platform/file_object.h>

namespace platform_files {

// Asks each opener in turn; ERROR_FILE_NOT_FOUND when none knows the name.
DWORD openDevice(const char* name, DWORD access, DWORD flagsAndAttributes, platform::Ref<platform::FileObject>* out);

}  // namespace platform_files
