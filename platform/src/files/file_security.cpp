// Reading security descriptors, access lists and SIDs, and the process token's user.
#include "file_security.h"

#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace platform_files {
namespace {

// Builds the binary SID: revision, count of sub-authorities, six authority bytes, then four bytes
// for each sub-authority. The authority is big-endian, so a value below 256 sits in byte 7 alone.
// makeSid(22, {1, 1000}) is S-1-22-1-1000 in 8 + 4 * 2 = 16 bytes.
std::string makeSid(BYTE authority, std::initializer_list<DWORD> subAuthorities) {
  std::string sid(8 + 4 * subAuthorities.size(), '\0');
  sid[0] = SID_REVISION;
  sid[1] = static_cast<char>(subAuthorities.size());
  sid[7] = static_cast<char>(authority);
  size_t at = 8;
  for (DWORD sub : subAuthorities) {
    memcpy(&sid[at], &sub, 4);
    at += 4;
  }
  return sid;
}

// Byte 1 holds the sub-authority count, so a SID with two is 16 bytes long. The SID must be
// non-null, and the count is taken as it stands.
size_t sidLength(const void* sid) { return 8 + 4 * static_cast<const BYTE*>(sid)[1]; }

// A pseudo-handle, as GetCurrentProcessToken's is on Windows.
HANDLE const kProcessToken = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));

}  // namespace

std::string sidOfUser(uid_t uid) { return uid == 0 ? makeSid(5, {18}) : makeSid(22, {1, uid}); }
std::string sidOfGroup(gid_t gid) { return makeSid(22, {2, gid}); }
std::string sidOfEveryone() { return makeSid(1, {0}); }

}  // namespace platform_files

using platform_files::sidLength;

extern "C" {

BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner, LPBOOL lpbOwnerDefaulted) {
  if (pSecurityDescriptor == nullptr || pOwner == nullptr || lpbOwnerDefaulted == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* sd = static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(pSecurityDescriptor);
  // Control lies at the same place in both layouts, so it can be read before the layout is known.
  // The self-relative form holds offsets from the descriptor's start, with 0 for no owner; the
  // absolute form holds pointers. A missing owner is a success with a null *pOwner.
  if (sd->Control & SE_SELF_RELATIVE) {
    *pOwner = sd->Owner != 0 ? static_cast<BYTE*>(pSecurityDescriptor) + sd->Owner : nullptr;
  } else {
    *pOwner = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor)->Owner;
  }
  *lpbOwnerDefaulted = FALSE;
  return TRUE;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent, PACL* pDacl,
                               LPBOOL lpbDaclDefaulted) {
  if (pSecurityDescriptor == nullptr || lpbDaclPresent == nullptr || pDacl == nullptr || lpbDaclDefaulted == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* sd = static_cast<const SECURITY_DESCRIPTOR_RELATIVE*>(pSecurityDescriptor);
  *lpbDaclPresent = (sd->Control & SE_DACL_PRESENT) ? TRUE : FALSE;
  // Present with a null pointer differs from absent: in Windows a null DACL grants everyone full
  // access, so callers need both results.
  if (sd->Control & SE_SELF_RELATIVE) {
    *pDacl = sd->Dacl != 0 ? reinterpret_cast<PACL>(static_cast<BYTE*>(pSecurityDescriptor) + sd->Dacl) : nullptr;
  } else {
    *pDacl = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor)->Dacl;
  }
  *lpbDaclDefaulted = (sd->Control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
  return TRUE;
}

BOOL GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) {
  if (pAcl == nullptr || pAce == nullptr || dwAceIndex >= pAcl->AceCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Entries vary in length, so the walk adds up each AceSize. With a first entry of 24 bytes,
  // index 1 lies at 8 + 24 = 32. The result points into the caller's list and lives only as long
  // as it.
  BYTE* at = reinterpret_cast<BYTE*>(pAcl) + sizeof(ACL);
  for (DWORD i = 0; i < dwAceIndex; ++i) at += reinterpret_cast<ACE_HEADER*>(at)->AceSize;
  *pAce = at;
  return TRUE;
}

// Looks at the revision and count only, not at whether that many bytes are readable. It leaves the
// last error alone.
BOOL IsValidSid(PSID pSid) {
  if (pSid == nullptr) return FALSE;
  const auto* sid = static_cast<const SID*>(pSid);
  return sid->Revision == SID_REVISION && sid->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

BOOL EqualSid(PSID pSid1, PSID pSid2) {
  if (!IsValidSid(pSid1) || !IsValidSid(pSid2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clearing the last error lets a caller tell SIDs that differ from a SID that is invalid, as
  // both return FALSE.
  SetLastError(ERROR_SUCCESS);
  // Equal lengths are required first, so memcmp never reads past the shorter SID.
  return sidLength(pSid1) == sidLength(pSid2) && memcmp(pSid1, pSid2, sidLength(pSid1)) == 0;
}

// Builds the expected SID and compares bytes, so the answer rests on the same mapping as file
// owners: the local system is user 0. Types not listed give FALSE.
BOOL IsWellKnownSid(PSID pSid, WELL_KNOWN_SID_TYPE WellKnownSidType) {
  std::string known;
  switch (WellKnownSidType) {
    case WinWorldSid: known = platform_files::sidOfEveryone(); break;
    case WinLocalSystemSid: known = platform_files::sidOfUser(0); break;
    case WinBuiltinAdministratorsSid: known = platform_files::makeSid(5, {32, 544}); break;
    default: return FALSE;
  }
  // IsValidSid must come first, because sidLength would dereference a null SID.
  return IsValidSid(pSid) && sidLength(pSid) == known.size() && memcmp(pSid, known.data(), known.size()) == 0;
}

HANDLE GetCurrentProcessToken(void) { return platform_files::kProcessToken; }

BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass, LPVOID TokenInformation,
                         DWORD TokenInformationLength, PDWORD ReturnLength) {
  if (TokenHandle != platform_files::kProcessToken) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (TokenInformationClass != TokenUser || ReturnLength == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string sid = platform_files::sidOfUser(geteuid());
  // The SID follows the structure in one block: with a 16-byte TOKEN_USER, an ordinary user needs
  // 16 + 16 = 32 bytes and root 16 + 12 = 28. The size is reported before the buffer is checked,
  // so a first call with null can ask for it.
  const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER) + sid.size());
  *ReturnLength = needed;
  if (TokenInformation == nullptr || TokenInformationLength < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* user = static_cast<TOKEN_USER*>(TokenInformation);
  BYTE* sidAt = static_cast<BYTE*>(TokenInformation) + sizeof(TOKEN_USER);
  memcpy(sidAt, sid.data(), sid.size());
  // This pointer leads into the caller's own buffer, so a copy of the buffer still refers to the
  // original.
  user->User.Sid = sidAt;
  user->User.Attributes = 0;
  return TRUE;
}

}  // extern "C"
