/*
 * Keeps login names and passwords in the Windows credential store as generic credentials, one per
 * target name. Writing turns the password into a zero-terminated little-endian UTF-16 blob, and
 * reading turns such a blob back into text, so the two converters must agree on the byte layout.
 */
#include "app/login_credentials.h"

#include <windows.h>

#include <wincred.h>

#include <vector>

#include "app/login_log.h"

const wchar_t kEmailCredentialTarget[] = L"Harlune_Email";
const wchar_t kAccountCredentialTarget[] = L"Harlune_Account";

namespace {

void appendUnit(std::string& out, unsigned unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

std::string toUtf16Blob(const std::wstring& text) {
  std::string out;
  out.reserve((text.size() + 1) * 2);
  for (wchar_t c : text) {
    const unsigned long code = static_cast<unsigned long>(c);
    // Wide characters are UTF-16 units on Windows and whole code points elsewhere.
    if (sizeof(wchar_t) > 2 && code > 0xFFFF && code <= 0x10FFFF) {
      // U+1F600 gives v = 0xF600, hence the pair 0xD83D, 0xDE00.
      const unsigned long v = code - 0x10000;
      appendUnit(out, 0xD800 + static_cast<unsigned>(v >> 10));
      appendUnit(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
    } else {
      appendUnit(out, static_cast<unsigned>(code & 0xFFFF));
    }
  }
  // The terminator tells fromUtf16Blob where the text ends and keeps the blob non-empty, so
  // &blob[0] is valid even for an empty password.
  appendUnit(out, 0);
  return out;
}

std::wstring fromUtf16Blob(const unsigned char* bytes, size_t size) {
  std::wstring out;
  // An odd last byte is ignored.
  const size_t units = size / 2;
  for (size_t i = 0; i < units; ++i) {
    const unsigned unit = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    if (unit == 0) break;
    if (sizeof(wchar_t) == 2) {
      out.push_back(static_cast<wchar_t>(unit));
      continue;
    }
    // A high surrogate counts only with a low one right after it; the pair becomes one character
    // and the second unit is skipped.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const unsigned low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    // An unpaired surrogate is dropped, as it is no character of its own.
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    out.push_back(static_cast<wchar_t>(unit));
  }
  return out;
}

bool writeLoginCredential(const wchar_t* target, const std::wstring& userName, const std::wstring& password) {
  std::string blob = toUtf16Blob(password);
  // CREDENTIALW takes non-const pointers, so the names are copied into strings that live until
  // CredWriteW has returned.
  std::wstring targetName = target;
  std::wstring user = userName;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = &targetName[0];
  credential.UserName = &user[0];
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(&blob[0]);
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  const BOOL written = CredWriteW(&credential, 0);
  // The password is no longer needed in memory.
  volatile char* bytes = &blob[0];
  for (size_t i = 0; i < blob.size(); ++i) bytes[i] = 0;
  if (!written) {
    LOGIN_LOG(kAppLogWarning, "[CREDENTIAL] Cannot store %ls (error %lu)", target,
                     static_cast<unsigned long>(GetLastError()));
  }
  return written != FALSE;
}

// Either out pointer may be null to skip that part; when false comes back, neither has been
// written.
bool readLoginCredential(const wchar_t* target, std::wstring* userName, std::wstring* password) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target, CRED_TYPE_GENERIC, 0, &credential) || credential == nullptr) return false;
  if (userName) *userName = credential->UserName ? credential->UserName : L"";
  if (password) {
    *password = credential->CredentialBlob ? fromUtf16Blob(credential->CredentialBlob, credential->CredentialBlobSize)
                                           : std::wstring();
  }
  CredFree(credential);
  return true;
}
