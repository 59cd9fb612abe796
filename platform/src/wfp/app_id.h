// Application ids: a program file's resolved path, in wide characters with the terminator.
#ifndef HARLUNE_PLATFORM_WFP_APP_ID_H
#define HARLUNE_PLATFORM_WFP_APP_ID_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// 0 or the Win32 error.
DWORD appIdOf(const std::string& path, std::vector<uint8_t>* id);
// The running program's own.
std::vector<uint8_t> ownAppId();

}  // namespace platform

#endif
