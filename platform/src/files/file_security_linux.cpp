// A file's security descriptor made from its owner, group and mode bits: an allowing entry
// for the owner, the group and everyone, each with the rights its bits give.
#include <windows.h>

#include <errno.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_security.h"
#include "regular_file.h"

namespace {

// What one class of the mode bits (rwx, in the low three bits) allows.
DWORD rightsOf(unsigned bits, bool directory, bool sticky) {
  // The classes add up independently: bits 5 (r-x) give the read rights and FILE_EXECUTE, but none
  // of the write rights.
  DWORD rights = 0;
  if (bits & 4) rights |= FILE_READ_DATA | FILE_READ_EA | FILE_READ_ATTRIBUTES | READ_CONTROL;
  if (bits & 2) {
    rights |= FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES;
    // In a sticky folder a writer removes only its own entries.
    if (directory && !sticky) rights |= FILE_DELETE_CHILD;
  }
  if (bits & 1) rights |= FILE_EXECUTE;
  return rights;
}

// SidStart only marks where the SID begins, so the fixed part is copied up to it and the real SID
// follows. With a 16-byte SID, AceSize is 8 + 16 = 24, the step GetAce takes to the next entry.
void appendAce(std::string& acl, DWORD rights, const std::string& sid) {
  ACCESS_ALLOWED_ACE ace{};
  ace.Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  ace.Header.AceSize = static_cast<WORD>(offsetof(ACCESS_ALLOWED_ACE, SidStart) + sid.size());
  ace.Mask = rights;
  acl.append(reinterpret_cast<const char*>(&ace), offsetof(ACCESS_ALLOWED_ACE, SidStart));
  acl += sid;
}

std::string daclOf(const struct stat& st) {
  const bool directory = S_ISDIR(st.st_mode);
  const bool sticky = (st.st_mode & S_ISVTX) != 0;
  std::string aces;
  // Starts at 1 because the owner's entry is added even when the mode gives the owner no bits.
  WORD count = 1;
  // The owner may always change the access and the owner, and remove the file.
  appendAce(aces, rightsOf((st.st_mode >> 6) & 7, directory, sticky) | READ_CONTROL | WRITE_DAC | WRITE_OWNER | DELETE,
            platform_files::sidOfUser(st.st_uid));
  // A class without bits gets no entry. Mode 0640 therefore yields two, for owner and group; with
  // an ordinary owner the list takes 8 + 24 + 24 = 56 bytes.
  if ((st.st_mode >> 3) & 7) {
    appendAce(aces, rightsOf((st.st_mode >> 3) & 7, directory, sticky), platform_files::sidOfGroup(st.st_gid));
    ++count;
  }
  if (st.st_mode & 7) {
    appendAce(aces, rightsOf(st.st_mode & 7, directory, sticky), platform_files::sidOfEveryone());
    ++count;
  }
  // The header is filled last, when the total size and the number of entries are known, and then
  // put in front.
  ACL header{};
  header.AclRevision = ACL_REVISION;
  header.AclSize = static_cast<WORD>(sizeof(ACL) + aces.size());
  header.AceCount = count;
  return std::string(reinterpret_cast<const char*>(&header), sizeof header) + aces;
}

// The descriptor of what `st` describes, as both calls give it.
BOOL describe(const struct stat& st, SECURITY_INFORMATION RequestedInformation, PSECURITY_DESCRIPTOR pSecurityDescriptor,
              DWORD nLength, LPDWORD lpnLengthNeeded) {
  SECURITY_DESCRIPTOR_RELATIVE sd{};
  sd.Revision = SECURITY_DESCRIPTOR_REVISION;
  sd.Control = SE_SELF_RELATIVE;
  // Reserves room for the header, so block.size() is each part's offset from the descriptor's
  // start. With all three parts and an ordinary owner, the owner lies at 20, the group at 36 and
  // the DACL at 52. A part not requested keeps offset 0, which means absent.
  std::string block(sizeof sd, '\0');
  if (RequestedInformation & OWNER_SECURITY_INFORMATION) {
    sd.Owner = static_cast<DWORD>(block.size());
    block += platform_files::sidOfUser(st.st_uid);
  }
  if (RequestedInformation & GROUP_SECURITY_INFORMATION) {
    sd.Group = static_cast<DWORD>(block.size());
    block += platform_files::sidOfGroup(st.st_gid);
  }
  if (RequestedInformation & DACL_SECURITY_INFORMATION) {
    sd.Control |= SE_DACL_PRESENT;
    sd.Dacl = static_cast<DWORD>(block.size());
    block += daclOf(st);
  }
  // Copied in only now, because the offsets and the DACL flag were set while the parts were
  // appended.
  memcpy(&block[0], &sd, sizeof sd);
  *lpnLengthNeeded = static_cast<DWORD>(block.size());
  // The needed length is already stored, so a caller can pass null, read the length and call again
  // with a large enough buffer. Nothing is written to a buffer that is too small.
  if (pSecurityDescriptor == nullptr || nLength < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(pSecurityDescriptor, block.data(), block.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

extern "C" BOOL GetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION RequestedInformation,
                                 PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength, LPDWORD lpnLengthNeeded) {
  // describe stores the length unconditionally, so a null pointer has to be stopped here.
  if (lpnLengthNeeded == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path;
  // pathOfWide has already set the last error when it fails.
  if (!platform_files::pathOfWide(lpFileName, &path)) return FALSE;
  struct stat st;
  // Follows links: the descriptor is that of the target.
  if (::stat(path.c_str(), &st) != 0) {
    SetLastError(platform_files::errorOfErrno(errno));
    return FALSE;
  }
  return describe(st, RequestedInformation, pSecurityDescriptor, nLength, lpnLengthNeeded);
}

extern "C" BOOL GetKernelObjectSecurity(HANDLE Handle, SECURITY_INFORMATION RequestedInformation,
                                        PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength,
                                        LPDWORD lpnLengthNeeded) {
  struct stat st;
  // The length pointer is tested before the handle is asked, so with a null pointer
  // ERROR_INVALID_PARAMETER wins even over a bad handle. Past the check below, st is filled in.
  const DWORD error = lpnLengthNeeded != nullptr ? platform_files::statusOfHandle(Handle, &st) : ERROR_INVALID_PARAMETER;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return describe(st, RequestedInformation, pSecurityDescriptor, nLength, lpnLengthNeeded);
}
