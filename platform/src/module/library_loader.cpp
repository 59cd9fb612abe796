// A model: libraries are entries of our own table (module_table.cpp), or files of ours read as
// data (file_library.h).
#include <windows.h>

#include <platform/module_faults.h>

#include <cctype>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "file_library.h"
#include "module_table.h"

namespace {

using platform::ModuleEntry;

std::mutex gHiddenLock;
std::set<std::string> gHiddenModules;
std::set<std::pair<std::string, std::string>> gHiddenExports;

// Windows looks a library up by its file name without regard to case, and a name without
// an extension means a ".dll" (a trailing dot means no extension at all).
std::string normalName(const std::string& requested) {
  std::string name = requested;
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (!name.empty() && name.back() == '.') {
    name.pop_back();
  } else if (name.find('.') == std::string::npos) {
    name += ".dll";
  }
  return name;
}

ModuleEntry* findEntry(const std::string& name) {
  ModuleEntry* entries = platform::moduleEntries();
  for (size_t i = 0; i < platform::moduleEntryCount(); ++i) {
    if (name == entries[i].name) return &entries[i];
  }
  return nullptr;
}

// A module handle is valid while the library is loaded.
ModuleEntry* loadedEntry(HMODULE module) {
  ModuleEntry* entries = platform::moduleEntries();
  for (size_t i = 0; i < platform::moduleEntryCount(); ++i) {
    if (reinterpret_cast<HMODULE>(&entries[i]) == module) {
      return entries[i].loads.load() > 0 ? &entries[i] : nullptr;
    }
  }
  return nullptr;
}

bool isHidden(const std::string& module) {
  std::lock_guard<std::mutex> g(gHiddenLock);
  return gHiddenModules.count(module) != 0;
}

bool isHidden(const std::string& module, const std::string& function) {
  std::lock_guard<std::mutex> g(gHiddenLock);
  return gHiddenExports.count({module, function}) != 0;
}

// The platform's own libraries first, then a library file of ours.
HMODULE load(const std::string& requested) {
  const std::string name = normalName(requested);
  if (isHidden(name)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ModuleEntry* entry = findEntry(name);
  if (entry == nullptr) return platform::loadFileLibrary(requested);
  entry->loads.fetch_add(1);
  return reinterpret_cast<HMODULE>(entry);
}

// Already loaded: the entry without a new load.
HMODULE loaded(const std::string& requested) {
  const std::string name = normalName(requested);
  ModuleEntry* entry = findEntry(name);
  if (entry == nullptr && !isHidden(name)) {
    if (HMODULE file = platform::loadedFileLibrary(name)) return file;
  }
  if (entry == nullptr || entry->loads.load() <= 0 || isHidden(name)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(entry);
}

// Logs why a load failed. The line needs memory, which may be what ran out: a name longer than
// any path is cut, and when even that fails the caller's last error is all that tells.
void reportFailure(const std::string& requested, const char* why) noexcept {
  try {
    const std::string name = requested.empty() ? std::string("a library") : requested.substr(0, MAX_PATH);
    OutputDebugStringA(("module: " + name + " is not loaded: " + why).c_str());
  } catch (const std::exception&) {
  }
}

// Windows' loader answers every failure with null and a last error: nothing thrown while a
// library is looked up, checked or initialised reaches the caller. `name` gives the requested
// name, which the load may have to convert first.
template <class Name>
HMODULE loadWithoutExceptions(Name name) noexcept {
  std::string requested;
  try {
    if (!name(&requested)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    return load(requested);
  } catch (const std::bad_alloc&) {
    reportFailure(requested, "out of memory");
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::exception& e) {
    reportFailure(requested, e.what());
    SetLastError(ERROR_DLL_INIT_FAILED);
  } catch (...) {
    reportFailure(requested, "its initialisation threw");
    SetLastError(ERROR_DLL_INIT_FAILED);
  }
  return nullptr;
}

bool narrowName(LPCWSTR wide, std::string* narrow) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  narrow->assign(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &(*narrow)[0], size, nullptr, nullptr);
  narrow->resize(static_cast<size_t>(size) - 1);
  return true;
}

}  // namespace

namespace platform {

void hideModule(const char* moduleName, bool hidden) {
  std::lock_guard<std::mutex> g(gHiddenLock);
  if (hidden) gHiddenModules.insert(normalName(moduleName));
  else gHiddenModules.erase(normalName(moduleName));
}

void hideModuleExport(const char* moduleName, const char* exportName, bool hidden) {
  std::lock_guard<std::mutex> g(gHiddenLock);
  std::pair<std::string, std::string> key(normalName(moduleName), exportName);
  if (hidden) gHiddenExports.insert(key);
  else gHiddenExports.erase(key);
}

}  // namespace platform

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  if (lpModuleName == nullptr) return platform::programModule();
  return loaded(lpModuleName);
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (lpModuleName == nullptr) return platform::programModule();
  std::string narrow;
  if (!narrowName(lpModuleName, &narrow)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return loaded(narrow);
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (lpLibFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return loadWithoutExceptions([lpLibFileName](std::string* requested) {
    *requested = lpLibFileName;
    return true;
  });
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
  if (lpLibFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return loadWithoutExceptions([lpLibFileName](std::string* requested) { return narrowName(lpLibFileName, requested); });
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  // A file library is data only, as one loaded as a data file is on Windows: it has no code.
  if (platform::isFileLibrary(hModule)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Look-ups by ordinal (a "name" below 0x10000) have no table here.
  const bool byOrdinal = reinterpret_cast<uintptr_t>(lpProcName) < 0x10000;
  ModuleEntry* entry = loadedEntry(hModule);
  if (entry == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (byOrdinal) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  for (size_t i = 0; i < entry->exportCount; ++i) {
    if (std::string(lpProcName) == entry->exports[i].name) {
      if (isHidden(entry->name, lpProcName)) break;
      return entry->exports[i].proc;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (platform::freeFileLibrary(hLibModule)) return TRUE;
  ModuleEntry* entry = loadedEntry(hLibModule);
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  long loads = entry->loads.load();
  while (loads > 0 && !entry->loads.compare_exchange_weak(loads, loads - 1)) {
  }
  if (loads <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
