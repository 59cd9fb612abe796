// Libraries of ours that lie as files next to the program (a resource library, for one):
// LoadLibrary reads them as data, as Windows loads a library as a data file. Nothing of such a
// file runs; its resources are found in a copy of its bytes (elf_resource_image.h), which
// lives while the library is loaded.
// Thread: any; one lock of its own, taken last (file_library_linux.cpp).
#ifndef HARLUNE_PLATFORM_FILE_LIBRARY_H
#define HARLUNE_PLATFORM_FILE_LIBRARY_H

#include <windows.h>

#include <platform/resource_table.h>

#include <string>

namespace platform {

// Loads the file (again); null with the thread's last error set when it cannot:
// ERROR_MOD_NOT_FOUND when no such file is found. A file found but refused also gets a log line
// that says why: ERROR_ACCESS_DENIED when it is a link, or someone other than root or this
// program's user owns it or its folder or may write either, ERROR_BAD_EXE_FORMAT when it is
// too large or its bytes hold no sound resource table.
HMODULE loadFileLibrary(const std::string& requested);
// A file library that is loaded, found by its file name (lower case, with its extension).
HMODULE loadedFileLibrary(const std::string& fileName);

// Each answers false when the handle names no loaded file library.
bool freeFileLibrary(HMODULE module);
bool isFileLibrary(HMODULE module);
bool fileLibraryPath(HMODULE module, std::string* path);
bool fileLibraryResources(HMODULE module, const HarluneResourceTable** table);
// Whether the entry lies in the resource table of any loaded file library.
bool fileLibraryHasEntry(const HarluneResourceEntry* entry);

}  // namespace platform

#endif
