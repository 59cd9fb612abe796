// The libraries LoadLibrary knows, and the functions each offers.
#ifndef HARLUNE_PLATFORM_MODULE_TABLE_H
#define HARLUNE_PLATFORM_MODULE_TABLE_H

#include <windows.h>

#include <atomic>
#include <cstddef>

namespace platform {

struct ModuleExport {
  const char* name;
  FARPROC proc;
};

struct ModuleEntry {
  const char* name;  // lower case, with its extension
  const ModuleExport* exports;
  size_t exportCount;
  std::atomic<long> loads;
};

// The table; an HMODULE is the address of its entry.
ModuleEntry* moduleEntries();
size_t moduleEntryCount();

// The running program's own module handle (GetModuleHandle with no name).
HMODULE programModule();

}  // namespace platform

#endif
