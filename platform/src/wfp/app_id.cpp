// A model: an application id is the program file's resolved path, in wide characters.
#include "app_id.h"

#include <limits.h>
#include <stdlib.h>

#include <fwpmu.h>

#include <cerrno>
#include <cstring>

#include "display_text.h"

namespace platform {

DWORD appIdOf(const std::string& path, std::vector<uint8_t>* id) {
  std::string posix = path;
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  char resolved[PATH_MAX];
  if (realpath(posix.c_str(), resolved) == nullptr) {
    return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  }
  const std::wstring wide = wideText(resolved);
  const auto* bytes = reinterpret_cast<const uint8_t*>(wide.c_str());
  id->assign(bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
  return ERROR_SUCCESS;
}

std::vector<uint8_t> ownAppId() {
  std::vector<uint8_t> id;
  appIdOf("/proc/self/exe", &id);
  return id;
}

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
