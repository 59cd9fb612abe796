#include <wincred.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "credential_file.h"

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

std::string toUtf8(LPCWSTR text) {
  if (text == nullptr || text[0] == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n) - 1);
  return out;
}

std::wstring toWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

std::vector<StoredCredential>::iterator findEntry(std::vector<StoredCredential>& entries, const std::string& target,
                                                  uint32_t type) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->type == type && sameTarget(it->targetName, target)) return it;
  }
  return entries.end();
}

uint64_t nowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Only generic credentials are needed; the domain kinds belong to a system logon.
bool checkType(DWORD type) {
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

struct WriteRequest {
  StoredCredential entry;
  bool preserveBlob;
  bool found = false;
};

bool applyWrite(std::vector<StoredCredential>& entries, void* context) {
  auto* request = static_cast<WriteRequest*>(context);
  auto it = findEntry(entries, request->entry.targetName, request->entry.type);
  request->found = it != entries.end();
  if (request->preserveBlob) {
    if (!request->found) return false;
    request->entry.blob = it->blob;
  }
  if (request->found) {
    *it = request->entry;
  } else {
    entries.push_back(request->entry);
  }
  return true;
}

struct RemoveRequest {
  std::string target;
  uint32_t type;
  bool found = false;
};

bool applyRemove(std::vector<StoredCredential>& entries, void* context) {
  auto* request = static_cast<RemoveRequest*>(context);
  auto it = findEntry(entries, request->target, request->type);
  if (it == entries.end()) return false;
  entries.erase(it);
  request->found = true;
  return true;
}

// One block: the record, then the blob, then the texts.
PCREDENTIALW packCredential(const StoredCredential& e) {
  const std::wstring target = toWide(e.targetName);
  const std::wstring comment = toWide(e.comment);
  const std::wstring alias = toWide(e.targetAlias);
  const std::wstring user = toWide(e.userName);
  auto textBytes = [](const std::wstring& s) { return (s.size() + 1) * sizeof(wchar_t); };
  const size_t blobAt = sizeof(CREDENTIALW);
  const size_t textAt = (blobAt + e.blob.size() + alignof(wchar_t) - 1) / alignof(wchar_t) * alignof(wchar_t);
  const size_t total = textAt + textBytes(target) + textBytes(comment) + textBytes(alias) + textBytes(user);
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
  if (Credential->TargetName == nullptr || Credential->TargetName[0] == 0 ||
      std::wcslen(Credential->TargetName) > CRED_MAX_GENERIC_TARGET_NAME_LENGTH ||
      Credential->Persist < CRED_PERSIST_SESSION || Credential->Persist > CRED_PERSIST_ENTERPRISE ||
      Credential->CredentialBlobSize > CRED_MAX_CREDENTIAL_BLOB_SIZE ||
      (Credential->CredentialBlobSize > 0 && Credential->CredentialBlob == nullptr &&
       (Flags & CRED_PRESERVE_CREDENTIAL_BLOB) == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Credential->AttributeCount != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (Credential->UserName != nullptr && std::wcslen(Credential->UserName) > CRED_MAX_USERNAME_LENGTH) {
    SetLastError(ERROR_BAD_USERNAME);
    return FALSE;
  }

  WriteRequest request;
  request.entry.type = Credential->Type;
  request.entry.persist = Credential->Persist;
  request.entry.flags = Credential->Flags;
  request.entry.lastWritten = nowFileTime();
  request.entry.targetName = toUtf8(Credential->TargetName);
  request.entry.comment = toUtf8(Credential->Comment);
  request.entry.targetAlias = toUtf8(Credential->TargetAlias);
  request.entry.userName = toUtf8(Credential->UserName);
  if (Credential->CredentialBlobSize > 0 && Credential->CredentialBlob != nullptr)
    request.entry.blob.assign(reinterpret_cast<const char*>(Credential->CredentialBlob), Credential->CredentialBlobSize);
  request.preserveBlob = (Flags & CRED_PRESERVE_CREDENTIAL_BLOB) != 0;

  // A credential lives in one place: writing it for the session removes the stored one, and
  // the other way round.
  std::lock_guard<std::mutex> g(sessionLock);
  RemoveRequest removal{request.entry.targetName, request.entry.type};
  if (request.entry.persist == CRED_PERSIST_SESSION) {
    if (request.preserveBlob) {
      auto it = findEntry(sessionEntries, request.entry.targetName, request.entry.type);
      std::vector<StoredCredential> stored;
      if (it != sessionEntries.end()) {
        request.entry.blob = it->blob;
      } else if (readStore(stored) == ERROR_SUCCESS &&
                 (it = findEntry(stored, request.entry.targetName, request.entry.type)) != stored.end()) {
        request.entry.blob = it->blob;
      } else {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
      }
    }
    const DWORD removed = updateStore(applyRemove, &removal);
    if (removed != ERROR_SUCCESS) {
      SetLastError(removed);
      return FALSE;
    }
    request.preserveBlob = false;
    applyWrite(sessionEntries, &request);
  } else {
    auto inSession = findEntry(sessionEntries, request.entry.targetName, request.entry.type);
    if (request.preserveBlob && inSession != sessionEntries.end()) {
      request.entry.blob = inSession->blob;
      request.preserveBlob = false;
    }
    const DWORD written = updateStore(applyWrite, &request);
    if (written != ERROR_SUCCESS) {
      SetLastError(written);
      return FALSE;
    }
    if (request.preserveBlob && !request.found) {
      SetLastError(ERROR_NOT_FOUND);
      return FALSE;
    }
    inSession = findEntry(sessionEntries, request.entry.targetName, request.entry.type);
    if (inSession != sessionEntries.end()) sessionEntries.erase(inSession);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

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
    auto it = findEntry(sessionEntries, target, Type);
    if (it != sessionEntries.end()) {
      found = *it;
      have = true;
    }
  }
  if (!have) {
    std::vector<StoredCredential> stored;
    const DWORD read = readStore(stored);
    if (read != ERROR_SUCCESS) {
      SetLastError(read);
      return FALSE;
    }
    auto it = findEntry(stored, target, Type);
    if (it == stored.end()) {
      SetLastError(ERROR_NOT_FOUND);
      return FALSE;
    }
    found = *it;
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
    auto it = findEntry(sessionEntries, target, Type);
    if (it != sessionEntries.end()) {
      sessionEntries.erase(it);
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
  }
  RemoveRequest removal{target, Type};
  const DWORD removed = updateStore(applyRemove, &removal);
  if (removed != ERROR_SUCCESS) {
    SetLastError(removed);
    return FALSE;
  }
  if (!removal.found) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

VOID CredFree(PVOID Buffer) { std::free(Buffer); }
