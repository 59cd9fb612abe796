// What a Win32 security descriptor becomes as Linux permissions. A process's objects get
// its per-user default DACL on Windows, so that only the user (and the system) reach them;
// the layer's counterpart is owner-only permissions. A caller's descriptor with a present
// but null DACL grants everyone everything, which is the one other case the layer can carry.
#ifndef HARLUNE_PLATFORM_ACCESS_MODE_H
#define HARLUNE_PLATFORM_ACCESS_MODE_H

#include <windows.h>

#include <sys/types.h>

namespace platform {

// `ownerMode` is what the owner gets (0600 for a file, 0700 for a folder, 0400 for a
// read-only file); a null DACL extends the same rights to group and others.
mode_t accessModeOf(const SECURITY_ATTRIBUTES* attributes, mode_t ownerMode);

// Sets the mode of a file the caller has just created, whatever the process's umask.
bool applyAccessMode(int fd, mode_t mode);

// Makes everything the process creates afterwards owner-only unless it asks otherwise:
// the C runtime's files, folders and the layer's own files alike. Called where the
// program's process starts.
void usePrivateDefaultAccess();

// The umask the process found at its start, before usePrivateDefaultAccess: what a program
// the process starts for the user (a browser) gets, so that its files are the user's usual.
mode_t startingUmask();

}  // namespace platform

#endif
