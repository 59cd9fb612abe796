/*
 * Opens an existing file for reading only when its owner and access list leave changes to SYSTEM,
 * the administrators and the user the program runs as. openOwnFile opens the file first and puts
 * each later question to that handle, so the answers concern the file that is read, whatever its
 * name leads to by then. whyOthersMayChange judges any security descriptor, a folder's as well,
 * and answers with a reason for the log, or with an empty string when it finds none.
 */
#include "app/own_file.h"

#include <vector>

namespace {

// Rights that let their holder change an object's content or its entries, or take it over. A
// file's FILE_WRITE_DATA and FILE_APPEND_DATA are a folder's FILE_ADD_FILE and
// FILE_ADD_SUBDIRECTORY.
constexpr DWORD kChangeRights =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The first call has no buffer and serves only to learn the size. An empty result means the user
// is not known, and isTrusted then accepts just the two well-known accounts.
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

std::string errorText(DWORD error) { return "error " + std::to_string(error); }

}  // namespace

std::string whyOthersMayChange(PSECURITY_DESCRIPTOR sd, const char* change) {
  const std::vector<BYTE> user = processUser();
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  // The owner is judged before the entries because an owner can rewrite the access list whatever
  // it says now.
  if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) || owner == nullptr || !isTrusted(owner, user)) {
    return "it belongs to another user";
  }
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted)) return "its access list cannot be read";
  // A missing or null list grants everyone full access; an empty one grants nobody anything and
  // passes the loop below.
  if (!present || dacl == nullptr) return "everyone may change it";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return "its access list cannot be read";
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    // Deny entries are passed over, so a right granted to someone else counts even where a deny
    // entry would take it back. An entry that gives others FILE_GENERIC_READ shares no bit with
    // kChangeRights and is accepted.
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || (ace->Mask & kChangeRights) == 0) continue;
    if (!isTrusted(const_cast<DWORD*>(&ace->SidStart), user)) return std::string("other users may ") + change;
  }
  return std::string();
}

// An empty handle with an empty why means that the file does not exist; with a reason in why, the
// file was refused.
ScopedHandle openOwnFile(const std::wstring& path, std::string* why) {
  why->clear();
  // Sharing only reads keeps others from opening the file for writing or deleting while this
  // handle is open, so what was checked stays what is read. If someone already has it open for
  // writing, the open fails.
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_CANT_ACCESS_FILE) {
      *why = "it is a link or not a regular file";
    } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      *why = "it cannot be opened (" + errorText(error) + ")";
    }
    return ScopedHandle();
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) {
    *why = "it cannot be examined (" + errorText(GetLastError()) + ")";
    return ScopedHandle();
  }
  // Each hard link is one more name for the same content, perhaps in a folder with other rights; a
  // count of 2 is refused with "it has 2 names".
  if (info.nNumberOfLinks != 1) {
    *why = "it has " + std::to_string(info.nNumberOfLinks) + " names";
    return ScopedHandle();
  }
  DWORD needed = 0;
  const SECURITY_INFORMATION asked = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  GetKernelObjectSecurity(file.get(), asked, nullptr, 0, &needed);
  std::vector<BYTE> sd(needed);
  if (needed == 0 || !GetKernelObjectSecurity(file.get(), asked, sd.data(), needed, &needed)) {
    *why = "its access cannot be read (" + errorText(GetLastError()) + ")";
    return ScopedHandle();
  }
  *why = whyOthersMayChange(sd.data(), "write to it");
  if (!why->empty()) return ScopedHandle();
  return file;
}
