// Libraries of our own that lie as files next to the program (a resource library, for
// one): LoadLibrary maps them into the process.
// Thread: any; one lock of its own, taken last (file_library_linux.cpp).
#ifndef HARLUNE_PLATFORM_FILE_LIBRARY_H
#define HARLUNE_PLATFORM_FILE_LIBRARY_H

#include <windows.h>

#include <platform/resource_table.h>

#include <string>

namespace platform {

// Loads the file (again); null with the thread's last error set when it cannot:
// ERROR_MOD_NOT_FOUND when no such file is found. A file found but refused also gets a log line
// that says why: ERROR_ACCESS_DENIED when someone other than root or this program's user owns
// it or may write it, ERROR_BAD_EXE_FORMAT when its image is damaged (elf_image_linux.h) or the
// loader refuses it.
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
