// The remembered sign-in names and passwords: one generic credential per login kind in the
// system's credential store, the password kept as UTF-16 text with its terminating zero.
#pragma once

#include <string>

extern const wchar_t kEmailCredentialTarget[];    // "Harlune_Email"
extern const wchar_t kAccountCredentialTarget[];  // "Harlune_Account"

// Overwrites the target's entry; false when the store refused it.
bool writeLoginCredential(const wchar_t* target, const std::wstring& userName, const std::wstring& password);
// False, leaving both untouched, when there is no readable entry.
bool readLoginCredential(const wchar_t* target, std::wstring* userName, std::wstring* password);

// The text as UTF-16 code units in little-endian byte order, with a terminating zero unit.
std::string toUtf16Blob(const std::wstring& text);
// The units up to the first zero unit (or the end); an odd last byte and unpaired surrogates
// are dropped.
std::wstring fromUtf16Blob(const unsigned char* bytes, size_t size);
