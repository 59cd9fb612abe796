/*
 * Implements the Windows credential calls over two places: a list in process memory for session
 * credentials and a persistent store reached through readStored, writeStored and removeStored.
 * Calls check their arguments, turn the target name into UTF-8 and look in the session list before
 * the store. Writing moves a credential to the place its persistence asks for, so it does not stay
 * in both. Reading packs the record into one heap block, which the caller hands back to CredFree.
 * The session list is shared by all threads and touched only under sessionLock.
 */
#include <wincred.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "credential_file.h"
#include "stored_credentials.h"

using platform::credentials::StoredCredential;

#ifndef ERROR_BAD_USERNAME
#define ERROR_BAD_USERNAME 2202L
#endif

namespace platform {
namespace credentials {

namespace {

// Credentials written with CRED_PERSIST_SESSION live as long as the logon session; the
// process stands in for it.
std::mutex sessionLock;
std::vector<StoredCredential> sessionEntries;

// The length of -1 makes the count include the terminator, which the resize then drops: L"ab"
// gives n = 3 and a two-byte string. Null, empty and unconvertible text all come back as an empty
// string.
std::string toUtf8(LPCWSTR text) {
  if (text == nullptr || text[0] == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n) - 1);
  return out;
}

// Passes an explicit length, so unlike in toUtf8 no terminator is counted and nothing has to be
// trimmed.
std::wstring toWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

uint64_t nowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Only generic credentials are needed; the domain kinds belong to a system logon.
bool checkType(DWORD type) {
  // A number outside the known types is a bad parameter, while a known type other than generic is
  // reported as unsupported, so callers can tell the two apart.
  if (type == 0 || type >= CRED_TYPE_MAXIMUM) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (type != CRED_TYPE_GENERIC) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return true;
}

// One block: the record, then the blob, then the texts.
PCREDENTIALW packCredential(const StoredCredential& e) {
  // The texts are converted first because their lengths decide the size of the single allocation.
  const std::wstring target = toWide(e.targetName);
  const std::wstring comment = toWide(e.comment);
  const std::wstring alias = toWide(e.targetAlias);
  const std::wstring user = toWide(e.userName);
  auto textBytes = [](const std::wstring& s) { return (s.size() + 1) * sizeof(wchar_t); };
  const size_t blobAt = sizeof(CREDENTIALW);
  // Rounds the end of the blob up to a wchar_t boundary, since a blob may have any length. With
  // 4-byte wchar_t, a blob ending at byte 85 puts the texts at (85 + 3) / 4 * 4 = 88.
  const size_t textAt = (blobAt + e.blob.size() + alignof(wchar_t) - 1) / alignof(wchar_t) * alignof(wchar_t);
  const size_t total = textAt + textBytes(target) + textBytes(comment) + textBytes(alias) + textBytes(user);
  // calloc leaves the fields not set below at zero, so the attribute count is 0 and an empty blob
  // has a null pointer.
  auto* block = static_cast<unsigned char*>(std::calloc(1, total));
  if (block == nullptr) return nullptr;
  auto* cred = reinterpret_cast<PCREDENTIALW>(block);
  cred->Flags = e.flags;
  cred->Type = e.type;
  cred->Persist = e.persist;
  cred->LastWritten.dwLowDateTime = static_cast<DWORD>(e.lastWritten);
  cred->LastWritten.dwHighDateTime = static_cast<DWORD>(e.lastWritten >> 32);
  cred->CredentialBlobSize = static_cast<DWORD>(e.blob.size());
  if (!e.blob.empty()) {
    cred->CredentialBlob = block + blobAt;
    std::memcpy(cred->CredentialBlob, e.blob.data(), e.blob.size());
  }
  size_t at = textAt;
  // Copies the text with its terminator and moves on even when it returns null for an empty one,
  // because total counted a terminator for each text. A new text field must be added to total as
  // well.
  auto place = [&](const std::wstring& s, bool nullWhenEmpty) -> LPWSTR {
    auto* p = reinterpret_cast<wchar_t*>(block + at);
    std::wmemcpy(p, s.c_str(), s.size() + 1);
    at += textBytes(s);
    return nullWhenEmpty && s.empty() ? nullptr : p;
  };
  cred->TargetName = place(target, false);
  cred->Comment = place(comment, true);
  cred->TargetAlias = place(alias, true);
  cred->UserName = place(user, true);
  return cred;
}

}  // namespace

// Empties only the in-memory list; credentials in the persistent store stay.
void forgetSessionEntries() {
  std::lock_guard<std::mutex> g(sessionLock);
  sessionEntries.clear();
}

}  // namespace credentials
}  // namespace platform

using namespace platform::credentials;

BOOL CredWriteW(PCREDENTIALW Credential, DWORD Flags) {
  if (Credential == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((Flags & ~static_cast<DWORD>(CRED_PRESERVE_CREDENTIAL_BLOB)) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  if (!checkType(Credential->Type)) return FALSE;
  // A blob size without a blob pointer is accepted only with CRED_PRESERVE_CREDENTIAL_BLOB, where
  // the blob comes from the existing credential.
  if (Credential->TargetName == nullptr || Credential->TargetName[0] == 0 ||
      std::wcslen(Credential->TargetName) > CRED_MAX_GENERIC_TARGET_NAME_LENGTH ||
      Credential->Persist < CRED_PERSIST_SESSION || Credential->Persist > CRED_PERSIST_ENTERPRISE ||
      Credential->CredentialBlobSize > CRED_MAX_CREDENTIAL_BLOB_SIZE ||
      (Credential->CredentialBlobSize > 0 && Credential->CredentialBlob == nullptr &&
       (Flags & CRED_PRESERVE_CREDENTIAL_BLOB) == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Refused rather than dropped silently, since the entry built below carries no attributes.
  if (Credential->AttributeCount != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (Credential->UserName != nullptr && std::wcslen(Credential->UserName) > CRED_MAX_USERNAME_LENGTH) {
    SetLastError(ERROR_BAD_USERNAME);
    return FALSE;
  }

  StoredCredential entry;
  entry.type = Credential->Type;
  entry.persist = Credential->Persist;
  entry.flags = Credential->Flags;
  entry.lastWritten = nowFileTime();
  entry.targetName = toUtf8(Credential->TargetName);
  entry.comment = toUtf8(Credential->Comment);
  entry.targetAlias = toUtf8(Credential->TargetAlias);
  entry.userName = toUtf8(Credential->UserName);
  if (Credential->CredentialBlobSize > 0 && Credential->CredentialBlob != nullptr)
    entry.blob.assign(reinterpret_cast<const char*>(Credential->CredentialBlob), Credential->CredentialBlobSize);
  bool preserveBlob = (Flags & CRED_PRESERVE_CREDENTIAL_BLOB) != 0;

  // A credential lives in one place: writing it for the session removes the stored one, and
  // the other way round.
  std::lock_guard<std::mutex> g(sessionLock);
  // This iterator is used further down, so the lock must be held to the end and the list left
  // unchanged until then.
  auto inSession = findCredential(sessionEntries, entry.targetName, entry.type);
  // The session copy's blob replaces whatever the caller passed. Clearing the flag keeps the store
  // from being asked for a blob as well.
  if (preserveBlob && inSession != sessionEntries.end()) {
    entry.blob = inSession->blob;
    preserveBlob = false;
  }
  if (entry.persist == CRED_PERSIST_SESSION) {
    // Must come before removeStored, which would take the old blob with it. If there is no stored
    // credential either, the call fails here with nothing changed.
    if (preserveBlob) {
      StoredCredential stored;
      const DWORD found = readStored(entry.targetName, entry.type, stored);
      if (found != ERROR_SUCCESS) {
        SetLastError(found);
        return FALSE;
      }
      entry.blob = stored.blob;
    }
    const DWORD removed = removeStored(entry.targetName, entry.type);
    // Having nothing stored is the normal case for a new session credential; any other error
    // returns before the session list is touched.
    if (removed != ERROR_SUCCESS && removed != ERROR_NOT_FOUND) {
      SetLastError(removed);
      return FALSE;
    }
    if (inSession != sessionEntries.end()) {
      *inSession = entry;
    } else {
      sessionEntries.push_back(entry);
    }
  } else {
    // The store is written first and the session copy erased only after success, so a failed write
    // leaves the session credential in place.
    const DWORD written = writeStored(entry, preserveBlob);
    if (written != ERROR_SUCCESS) {
      SetLastError(written);
      return FALSE;
    }
    if (inSession != sessionEntries.end()) sessionEntries.erase(inSession);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// On failure *Credential is left untouched; on success the caller owns the block.
BOOL CredReadW(LPCWSTR TargetName, DWORD Type, DWORD Flags, PCREDENTIALW* Credential) {
  if (Flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  if (TargetName == nullptr || TargetName[0] == 0 || Credential == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!checkType(Type)) return FALSE;
  const std::string target = toUtf8(TargetName);
  StoredCredential found;
  bool have = false;
  {
    std::lock_guard<std::mutex> g(sessionLock);
    auto it = findCredential(sessionEntries, target, Type);
    if (it != sessionEntries.end()) {
      // Copied while the lock is held, because another thread could invalidate the iterator once
      // it is released; packing then works on the copy.
      found = *it;
      have = true;
    }
  }
  if (!have) {
    const DWORD read = readStored(target, Type, found);
    if (read != ERROR_SUCCESS) {
      SetLastError(read);
      return FALSE;
    }
  }
  PCREDENTIALW block = packCredential(found);
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *Credential = block;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CredDeleteW(LPCWSTR TargetName, DWORD Type, DWORD Flags) {
  if (Flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  if (TargetName == nullptr || TargetName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!checkType(Type)) return FALSE;
  const std::string target = toUtf8(TargetName);
  {
    std::lock_guard<std::mutex> g(sessionLock);
    auto it = findCredential(sessionEntries, target, Type);
    // A session hit ends the call without going to the store, as CredWriteW keeps a credential in
    // one place only.
    if (it != sessionEntries.end()) {
      sessionEntries.erase(it);
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
  }
  const DWORD removed = removeStored(target, Type);
  // removeStored's result serves as the last error in both outcomes, so deleting an unknown
  // credential reports the store's own code.
  SetLastError(removed);
  return removed == ERROR_SUCCESS ? TRUE : FALSE;
}

// One free releases record, blob and texts together, since packCredential places them in a single
// calloc block; pointers taken from the record die with it. Null is allowed.
VOID CredFree(PVOID Buffer) { std::free(Buffer); }
