/*
 * Converts between wide text and UTF-8; commentText also replaces characters and limits the
 * length, while wideText converts everything.
 */
#include "display_text.h"

#include <windows.h>

namespace platform {

std::string commentText(const wchar_t* text, size_t maxBytes) {
  std::string out;
  if (text == nullptr) return out;
  for (const wchar_t* p = text; *p; ++p) {
    wchar_t c = *p;
    if (c == L'"' || c == L'\\' || c == L'|' || c < 0x20) c = L'_';
    char bytes[8];
    int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof(bytes), nullptr, nullptr);
    // The limit is tested per converted character, so none is cut in half: with 4 bytes left out
    // of 5, a two-byte character still fits.
    if (n <= 0 || out.size() + static_cast<size_t>(n) > maxBytes) break;
    out.append(bytes, static_cast<size_t>(n));
  }
  return out;
}

std::wstring wideText(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // The first call only measures the result, and the second fills it.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
  }
  return out;
}

}  // namespace platform
