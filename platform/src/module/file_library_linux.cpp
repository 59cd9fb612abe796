// File libraries read as data. A handle is the address of its record, and records are never
// freed, so a freed library's handle never names a later one; the copy of a library's bytes
// goes with its last unload. A second load of a file that is loaded (the same device and inode)
// is answered with the first one's record.
// Lock: gLock guards the records; a file is opened and read outside it.
#include "file_library.h"

#include "elf_resource_image.h"
#include "library_file_linux.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct FileLibrary {
  std::string path;
  std::string fileName;  // lower case, for GetModuleHandle
  dev_t device;
  ino_t inode;
  long loads;
  std::unique_ptr<ResourceImage> image;  // while loaded
  HarluneResourceTable table;
};

std::mutex gLock;
std::vector<std::unique_ptr<FileLibrary>> gLibraries;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

void report(const std::string& path, const std::string& why) {
  OutputDebugStringA(("module: " + path + " is not loaded: " + why).c_str());
}

FileLibrary* loadedRecord(HMODULE module) {
  for (auto& library : gLibraries) {
    if (reinterpret_cast<HMODULE>(library.get()) == module) return library->loads > 0 ? library.get() : nullptr;
  }
  return nullptr;
}

// The loaded record of the file, with one more load. Called with gLock held.
HMODULE loadAgain(const LibraryFile& file) {
  for (auto& library : gLibraries) {
    if (library->loads > 0 && library->device == file.device() && library->inode == file.inode()) {
      ++library->loads;
      return reinterpret_cast<HMODULE>(library.get());
    }
  }
  return nullptr;
}

}  // namespace

HMODULE loadFileLibrary(const std::string& requested) {
  LibraryFile file;
  std::string why;
  DWORD error = file.open(requested, &why);
  if (error == 0) {
    std::lock_guard<std::mutex> g(gLock);
    if (HMODULE loaded = loadAgain(file)) return loaded;
  }
  auto image = std::make_unique<ResourceImage>();
  if (error == 0) error = file.read(kLargestResourceLibrary, &image->bytes, &image->size, &why);
  if (error == 0) {
    why = readResourceImage(image.get());
    if (!why.empty()) error = ERROR_BAD_EXE_FORMAT;
  }
  if (error != 0) {
    if (!why.empty()) report(file.path().empty() ? requested : file.path(), why);
    SetLastError(error);
    return nullptr;
  }
  auto library = std::make_unique<FileLibrary>();
  library->path = file.path();
  library->fileName = lowerCase(file.path().substr(file.path().find_last_of('/') + 1));
  library->device = file.device();
  library->inode = file.inode();
  library->loads = 1;
  library->table = HarluneResourceTable{static_cast<uint32_t>(image->entries.size()), image->entries.data()};
  library->image = std::move(image);
  std::lock_guard<std::mutex> g(gLock);
  // Another thread may have loaded the same file meanwhile.
  if (HMODULE loaded = loadAgain(file)) return loaded;
  gLibraries.push_back(std::move(library));
  return reinterpret_cast<HMODULE>(gLibraries.back().get());
}

HMODULE loadedFileLibrary(const std::string& fileName) {
  std::lock_guard<std::mutex> g(gLock);
  for (auto& library : gLibraries) {
    if (library->loads > 0 && library->fileName == fileName) return reinterpret_cast<HMODULE>(library.get());
  }
  return nullptr;
}

bool freeFileLibrary(HMODULE module) {
  std::unique_ptr<ResourceImage> released;  // freed after the lock is let go
  std::lock_guard<std::mutex> g(gLock);
  FileLibrary* library = loadedRecord(module);
  if (library == nullptr) return false;
  if (--library->loads == 0) {
    released = std::move(library->image);
    library->table = HarluneResourceTable{0, nullptr};
  }
  return true;
}

bool isFileLibrary(HMODULE module) {
  std::lock_guard<std::mutex> g(gLock);
  return loadedRecord(module) != nullptr;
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
  *table = &library->table;
  return true;
}

bool fileLibraryHasEntry(const HarluneResourceEntry* entry) {
  std::lock_guard<std::mutex> g(gLock);
  for (auto& library : gLibraries) {
    const HarluneResourceTable& table = library->table;
    if (library->loads == 0 || table.count == 0) continue;
    const uintptr_t first = reinterpret_cast<uintptr_t>(table.entries);
    const uintptr_t at = reinterpret_cast<uintptr_t>(entry);
    if (at >= first && at < first + table.count * sizeof(HarluneResourceEntry) &&
        (at - first) % sizeof(HarluneResourceEntry) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace platform
