// Whether the program's folder is its own: files there steer what the program does as an
// administrator (the account it signs in as, the servers it trusts, routes it deletes, its
// log), so they are read and written only where nobody else can put or replace a file.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/app_log.h"
#include "app/text_convert.h"

namespace {

// Rights that let their holder add, remove or replace entries of a folder, or take it over.
constexpr DWORD kChangeRights =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

std::vector<BYTE> processUser() {
  DWORD needed = 0;
  GetTokenInformation(GetCurrentProcessToken(), TokenUser, nullptr, 0, &needed);
  std::vector<BYTE> user(needed);
  if (needed == 0 || !GetTokenInformation(GetCurrentProcessToken(), TokenUser, user.data(), needed, &needed)) {
    user.clear();
  }
  return user;
}

// SYSTEM, the administrators and the user the program runs as.
bool isTrusted(PSID sid, const std::vector<BYTE>& user) {
  if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) return true;
  return !user.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
}

// Empty when the folder is the program's own; else why not, for the log.
std::string whyNotPrivate(const std::wstring& folder) {
  DWORD needed = 0;
  const SECURITY_INFORMATION asked = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  GetFileSecurityW(folder.c_str(), asked, nullptr, 0, &needed);
  std::vector<BYTE> sd(needed);
  if (needed == 0 || !GetFileSecurityW(folder.c_str(), asked, sd.data(), needed, &needed)) {
    return "its access cannot be read (error " + std::to_string(GetLastError()) + ")";
  }
  const std::vector<BYTE> user = processUser();
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted) || owner == nullptr || !isTrusted(owner, user)) {
    return "it belongs to another user";
  }
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted)) return "its access list cannot be read";
  if (!present || dacl == nullptr) return "everyone may change it";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return "its access list cannot be read";
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || (ace->Mask & kChangeRights) == 0) continue;
    if (!isTrusted(const_cast<DWORD*>(&ace->SidStart), user)) return "other users may add or replace files in it";
  }
  return std::string();
}

std::mutex checkedLock;
bool checked = false;        // guarded by checkedLock
std::wstring checkedFolder;  // guarded by checkedLock
bool checkedWritable = false;  // guarded by checkedLock

}  // namespace

bool programFolderIsOwn() {
  // Judged where its files are used: the folder entered, not the one its name leads to now.
  const std::wstring folder = programFilesFolder();
  std::lock_guard<std::mutex> g(checkedLock);
  if (checked && checkedFolder == folder) return checkedWritable;
  const std::string why = folder.empty() ? "it is not known or not entered" : whyNotPrivate(folder);
  checked = true;
  checkedFolder = folder;
  checkedWritable = why.empty();
  if (!checkedWritable) {
    APP_LOG(kAppLogError, "[AppContext] the program's folder %s is not its own (%s): nothing there is read or written",
            wideToUtf8(exeDirectory().c_str()).c_str(), why.c_str());
  }
  return checkedWritable;
}

std::wstring addressCacheFolder() { return programFolderIsOwn() ? programFilesFolder() : std::wstring(); }
