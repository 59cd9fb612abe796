// A model: an application id is the program file's resolved path, in wide characters.
#include "app_id.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fwpmu.h>

#include <cerrno>
#include <cstring>

#include "display_text.h"
#include "platform/program_file.h"

namespace platform {

namespace {

std::vector<uint8_t> idOfText(const std::string& path) {
  const std::wstring wide = wideText(path);
  const auto* bytes = reinterpret_cast<const uint8_t*>(wide.c_str());
  return std::vector<uint8_t>(bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
}

// The running program as it started: its id, from the name the system gave its file then
// (already whole and free of links), and the file itself.
struct OwnImage {
  std::string name;
  std::vector<uint8_t> id;
  dev_t device = 0;
  ino_t inode = 0;
};

const OwnImage& ownImage() {
  static const OwnImage image = [] {
    OwnImage own;
    const std::string name = programFile();
    struct stat st;
    if (name.empty() || stat("/proc/self/exe", &st) != 0) return own;
    own.name = name;
    own.id = idOfText(name);
    own.device = st.st_dev;
    own.inode = st.st_ino;
    return own;
  }();
  return image;
}

// Taken before main runs, while the file the program started from is surely in place.
const bool gOwnImageTaken = !ownImage().id.empty();

// Whether `name` is one of `file`'s: the same bytes, or the same text as the program's module
// name reads it in wide characters.
bool sameName(const std::string& name, const std::string& file) {
  return !file.empty() && (name == file || wideText(name) == wideText(file));
}

// Whether `path` names the running program's file: the name it started from, the name the
// system gives it now (after an upgrade replaced or removed it, a name of a file that is no
// longer there), or any name of the same file.
bool namesOwnImage(const std::string& path) {
  const OwnImage& own = ownImage();
  if (own.id.empty()) return false;
  if (sameName(path, own.name) || sameName(path, programFile())) return true;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_dev == own.device && st.st_ino == own.inode;
}

}  // namespace

DWORD appIdOf(const std::string& path, std::vector<uint8_t>* id) {
  std::string posix = path;
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  // Checked as written too: on this system a backslash may be part of a folder's name.
  if (namesOwnImage(path) || namesOwnImage(posix)) {
    *id = ownImage().id;
    return ERROR_SUCCESS;
  }
  char resolved[PATH_MAX];
  if (realpath(posix.c_str(), resolved) == nullptr) {
    return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  }
  *id = idOfText(resolved);
  return ERROR_SUCCESS;
}

const std::vector<uint8_t>& ownAppId() { return ownImage().id; }

}  // namespace platform

DWORD WINAPI FwpmGetAppIdFromFileName0(const wchar_t* fileName, FWP_BYTE_BLOB** appId) {
  if (fileName == nullptr || appId == nullptr) return ERROR_INVALID_PARAMETER;
  std::string path;
  for (const wchar_t* p = fileName; *p; ++p) {
    char bytes[8];
    int n = WideCharToMultiByte(CP_UTF8, 0, p, 1, bytes, sizeof(bytes), nullptr, nullptr);
    if (n <= 0) return ERROR_INVALID_PARAMETER;
    path.append(bytes, static_cast<size_t>(n));
  }
  std::vector<uint8_t> id;
  DWORD status = platform::appIdOf(path, &id);
  if (status != ERROR_SUCCESS) return status;
  // One block, released by FwpmFreeMemory0: the blob, then its bytes.
  auto* block = static_cast<unsigned char*>(malloc(sizeof(FWP_BYTE_BLOB) + id.size()));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  auto* blob = reinterpret_cast<FWP_BYTE_BLOB*>(block);
  blob->size = static_cast<UINT32>(id.size());
  blob->data = block + sizeof(FWP_BYTE_BLOB);
  memcpy(blob->data, id.data(), id.size());
  *appId = blob;
  return ERROR_SUCCESS;
}

void WINAPI FwpmFreeMemory0(void** p) {
  if (p == nullptr) return;
  free(*p);
  *p = nullptr;
}
