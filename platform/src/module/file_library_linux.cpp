// File libraries are shared objects mapped with dlopen; a handle stays unique for the
// process's life, so a freed library's handle never names a later one.
//
// The loader is handed "/proc/self/fd/N" and knows the object by that name afterwards: a later
// dlopen of the same name is answered with it, whatever file N then names. So a library keeps
// its descriptor open for as long as the loader may hold its object, and no other file gets
// that number meanwhile; the loader finds a second load of the same file by its device and
// inode, and answers with the first one's object.
// Lock: gLock guards the records and every dlopen and dlclose made here.
#include "file_library.h"

#include "elf_image_linux.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  int fd;  // the file the loader knows the object by; -1 once the loader has let it go
  long loads;
  const HarluneResourceTable* resources;
};

// The descriptor of a library being loaded: closed on every way out unless its record takes it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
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

std::string loaderName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void report(const std::string& path, const std::string& why) {
  OutputDebugStringA(("module: " + path + " is not loaded: " + why).c_str());
}

// A library runs code when it is loaded: only root or this program's user may be able to
// change it.
std::string ownerFault(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::string("its owner cannot be read: ") + strerror(errno);
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    return "it belongs to user " + std::to_string(st.st_uid) + ", neither root nor this program's user";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("group or others may write it (mode ") + mode + ")";
  }
  return std::string();
}

// Once the loader has let an object go, its name is free and the descriptor may close. An object
// may stay after its last dlclose (marked not to be unloaded, or needed by another): then its
// record keeps the descriptor. Called with gLock held.
void releaseUnloadedNames() {
  for (auto& library : gLibraries) {
    if (library->loads > 0 || library->fd < 0) continue;
    void* still = dlopen(loaderName(library->fd).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (still != nullptr) {
      dlclose(still);
      continue;
    }
    close(library->fd);
    library->fd = -1;
  }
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
  // pointed elsewhere meanwhile. A FIFO put there meanwhile does not block the open, and
  // is refused as no regular file.
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    report(path, strerror(errno));
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::string fault = ownerFault(fd.get());
  if (!fault.empty()) {
    report(path, fault);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A damaged image is refused before the loader maps it.
  fault = elfImageFault(fd.get());
  if (!fault.empty()) {
    report(path, fault);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  // What a new record needs is allocated before the loader runs the library's code: nothing
  // may fail between a load and its record.
  auto library = std::make_unique<FileLibrary>();
  library->path = path;
  library->fileName = lowerCase(baseName(path));
  library->loads = 1;
  library->resources = nullptr;
  const std::string name = loaderName(fd.get());
  std::lock_guard<std::mutex> g(gLock);
  gLibraries.reserve(gLibraries.size() + 1);
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    report(path, why != nullptr ? why : "the loader refused it");
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  for (auto& loaded : gLibraries) {
    if (loaded->loads > 0 && loaded->handle == handle) {
      // The same file: the loader knows the object by the first load's descriptor.
      ++loaded->loads;
      return reinterpret_cast<HMODULE>(loaded.get());
    }
  }
  library->handle = handle;
  library->fd = fd.release();
  gLibraries.push_back(std::move(library));
  FileLibrary* record = gLibraries.back().get();
  auto tableFn = reinterpret_cast<HarluneResourceTableFn>(dlsym(handle, HARLUNE_RESOURCE_TABLE_SYMBOL));
  if (tableFn != nullptr) record->resources = tableFn();
  return reinterpret_cast<HMODULE>(record);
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
  if (dlclose(library->handle) != 0) {
    const char* why = dlerror();
    OutputDebugStringA(("module: " + library->path + " is not unloaded: " + (why != nullptr ? why : "")).c_str());
  }
  if (library->loads == 0) {
    library->resources = nullptr;
    releaseUnloadedNames();
  }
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
