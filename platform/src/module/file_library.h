// Libraries of our own that lie as files next to the program (a resource library, for
// one): LoadLibrary maps them into the process.
#ifndef HARLUNE_PLATFORM_FILE_LIBRARY_H
#define HARLUNE_PLATFORM_FILE_LIBRARY_H

#include <windows.h>

#include <platform/resource_table.h>

#include <string>

namespace platform {

// Loads the file (again); null with the thread's last error set when it cannot.
HMODULE loadFileLibrary(const std::string& requested);
// A file library that is loaded, found by its file name without regard to case.
HMODULE loadedFileLibrary(const std::string& requested);

// Each answers false when the handle names no loaded file library.
bool freeFileLibrary(HMODULE module);
bool fileLibraryProc(HMODULE module, const char* name, FARPROC* proc);
bool fileLibraryPath(HMODULE module, std::string* path);
bool fileLibraryResources(HMODULE module, const HarluneResourceTable** table);
// Whether the entry lies in the resource table of any loaded file library.
bool fileLibraryHasEntry(const HarluneResourceEntry* entry);

}  // namespace platform

#endif
