// Application ids: a program file's resolved path, in wide characters with the terminator.
// The running program's own id is taken as it starts and holds for its whole life: an upgrade
// may replace or remove its file while it runs, and its traffic stays its own.
#ifndef HARLUNE_PLATFORM_WFP_APP_ID_H
#define HARLUNE_PLATFORM_WFP_APP_ID_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// 0 or the Win32 error. A name of the running program's own file (the name the system gives
// it now, or any name of the same file) has the program's own id, whatever became of the file
// since the start.
DWORD appIdOf(const std::string& path, std::vector<uint8_t>* id);
// The running program's own; empty when the system could not name its file at the start.
const std::vector<uint8_t>& ownAppId();

}  // namespace platform

#endif
