// Code-page conversion of the framework's strings. Failures give empty strings.
#pragma once

#include <windows.h>
#include <stringapiset.h>

#include "TStringT.h"

namespace LOOM {

// Converts the whole string (its stored length, zeros included) from the code page.
TStringT<wchar_t> ConvertMultiByteToWide(const TStringT<char>& text, UINT codePage);
// Converts the whole string to the code page (no default character).
TStringT<char> ConvertWideToMultiByte(const TStringT<wchar_t>& text, UINT codePage);
// The wide-to-wide case: a shared copy; the code page is not used.
TStringT<wchar_t> CopyWideString(const TStringT<wchar_t>& text, UINT codePage);

}  // namespace LOOM
