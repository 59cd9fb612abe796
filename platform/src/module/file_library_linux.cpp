// File libraries are shared objects mapped with dlopen; a handle stays unique for the
// process's life, so a freed library's handle never names a later one.
#include "file_library.h"

#include "elf_image_linux.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct FileLibrary {
  std::string path;
  std::string fileName;  // lower case, for GetModuleHandle
  void* handle;
  long loads;
  const HarluneResourceTable* resources;
};

std::mutex gLock;
std::vector<std::unique_ptr<FileLibrary>> gLibraries;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Windows' rule: no extension means ".dll", a trailing dot means none at all.
std::string withExtension(std::string name) {
  size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (!base.empty() && base.back() == '.') {
    name.pop_back();
  } else if (base.find('.') == std::string::npos) {
    name += ".dll";
  }
  return name;
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string programDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

// A bare file name is searched in the program's folder first, then the current one.
std::string locate(std::string requested) {
  std::replace(requested.begin(), requested.end(), '\\', '/');
  std::string name = withExtension(requested);
  if (name.find('/') != std::string::npos) return isFile(name) ? name : std::string();
  std::string beside = programDirectory() + "/" + name;
  if (isFile(beside)) return beside;
  return isFile(name) ? "./" + name : std::string();
}

FileLibrary* loadedRecord(HMODULE module) {
  for (auto& library : gLibraries) {
    if (reinterpret_cast<HMODULE>(library.get()) == module) {
      return library->loads > 0 ? library.get() : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

HMODULE loadFileLibrary(const std::string& requested) {
  std::string path = locate(requested);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  char full[PATH_MAX];
  if (realpath(path.c_str(), full) != nullptr) path = full;
  // The file is opened once: what is checked is what gets mapped, even if the name is
  // pointed elsewhere meanwhile. A damaged image is refused before the loader maps it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (!elfImageIsSound(fd)) {
    close(fd);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(gLock);
  void* handle = dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
  close(fd);
  if (handle == nullptr) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  for (auto& library : gLibraries) {
    if (library->loads > 0 && library->handle == handle) {
      ++library->loads;
      return reinterpret_cast<HMODULE>(library.get());
    }
  }
  auto library = std::make_unique<FileLibrary>();
  library->path = path;
  library->fileName = lowerCase(baseName(path));
  library->handle = handle;
  library->loads = 1;
  library->resources = nullptr;
  auto tableFn = reinterpret_cast<HarluneResourceTableFn>(dlsym(handle, HARLUNE_RESOURCE_TABLE_SYMBOL));
  if (tableFn != nullptr) library->resources = tableFn();
  gLibraries.push_back(std::move(library));
  return reinterpret_cast<HMODULE>(gLibraries.back().get());
}

HMODULE loadedFileLibrary(const std::string& requested) {
  std::string name = requested;
  std::replace(name.begin(), name.end(), '\\', '/');
  name = lowerCase(baseName(withExtension(name)));
  std::lock_guard<std::mutex> g(gLock);
  for (auto& library : gLibraries) {
    if (library->loads > 0 && library->fileName == name) return reinterpret_cast<HMODULE>(library.get());
  }
  return nullptr;
}

bool freeFileLibrary(HMODULE module) {
  std::lock_guard<std::mutex> g(gLock);
  FileLibrary* library = loadedRecord(module);
  if (library == nullptr) return false;
  --library->loads;
  dlclose(library->handle);
  if (library->loads == 0) library->resources = nullptr;
  return true;
}

bool fileLibraryProc(HMODULE module, const char* name, FARPROC* proc) {
  std::lock_guard<std::mutex> g(gLock);
  FileLibrary* library = loadedRecord(module);
  if (library == nullptr) return false;
  *proc = reinterpret_cast<FARPROC>(dlsym(library->handle, name));
  return true;
}

bool fileLibraryPath(HMODULE module, std::string* path) {
  std::lock_guard<std::mutex> g(gLock);
  FileLibrary* library = loadedRecord(module);
  if (library == nullptr) return false;
  *path = library->path;
  return true;
}

bool fileLibraryResources(HMODULE module, const HarluneResourceTable** table) {
  std::lock_guard<std::mutex> g(gLock);
  FileLibrary* library = loadedRecord(module);
  if (library == nullptr) return false;
  *table = library->resources;
  return true;
}

bool fileLibraryHasEntry(const HarluneResourceEntry* entry) {
  std::lock_guard<std::mutex> g(gLock);
  for (auto& library : gLibraries) {
    const HarluneResourceTable* table = library->resources;
    if (library->loads == 0 || table == nullptr) continue;
    uintptr_t first = reinterpret_cast<uintptr_t>(table->entries);
    uintptr_t at = reinterpret_cast<uintptr_t>(entry);
    if (at >= first && at < first + table->count * sizeof(HarluneResourceEntry)) return true;
  }
  return false;
}

}  // namespace platform
