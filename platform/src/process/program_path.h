// Which file a process start runs.
#ifndef HARLUNE_PLATFORM_PROCESS_PROGRAM_PATH_H
#define HARLUNE_PLATFORM_PROCESS_PROGRAM_PATH_H

#include <windows.h>

#include <string>

namespace platform {

// The executable file for a program name: a path (either separator) that names an
// executable file, a bare name found on PATH, or a system program this layer provides
// ("netsh.exe" in any directory: our net shell program). Returns 0 or the Win32 error.
DWORD resolveProgram(const std::string& name, std::string* path);

}  // namespace platform

#endif
