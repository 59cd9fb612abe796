// Which file a process start runs.
#ifndef HARLUNE_PLATFORM_PROCESS_PROGRAM_PATH_H
#define HARLUNE_PLATFORM_PROCESS_PROGRAM_PATH_H

#include <windows.h>

#include <string>

namespace platform {

// The one rule for every program the layer starts. The executable file for a program name
// (either separator): an absolute path, or a bare name found in an absolute folder of PATH (a
// fixed system path when PATH is not set), where no user other than root or this program's can
// change the file nor anything on the way to it (trusted_path.h), given by its path free of
// links (ERROR_ACCESS_DENIED for an absolute path that fails the rule); else, for a bare name, a drive's path or a relative one, a
// system program this layer stands in for, known by its file name
// ("C:\Windows\system32\netsh.exe": our net shell program) and taken only from beside the
// running program, where no other user may change it. A drive's path or a relative one never
// names a file under the current folder. Returns 0 or the Win32 error.
DWORD resolveProgram(const std::string& name, std::string* path);

}  // namespace platform

#endif
