/*
 * Converts zero-terminated text between UTF-16 and the ANSI code page or UTF-8. Null text and a
 * failed conversion both give an empty string, so a caller cannot tell them from empty text.
 */
#include "app/text_convert.h"

#include <windows.h>

#include <vector>

namespace {

// Asks for the length first, converts into a zeroed buffer one element longer and keeps the
// text up to its first zero.
std::wstring toWide(UINT codePage, const char* text) {
  if (text == nullptr) return std::wstring();
  // With -1 as the length the count includes the closing zero: "abc" needs 4, and the buffer gets
  // 5.
  const int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::vector<wchar_t> buffer(static_cast<size_t>(needed) + 1, L'\0');
  MultiByteToWideChar(codePage, 0, text, -1, buffer.data(), needed);
  return std::wstring(buffer.data());
}

}  // namespace

std::wstring ansiToWide(const char* text) { return toWide(CP_ACP, text); }

std::wstring utf8ToWide(const char* text) { return toWide(CP_UTF8, text); }

namespace {

std::string toNarrow(UINT codePage, const wchar_t* text) {
  if (text == nullptr) return std::string();
  // The same two passes as toWide. The last two arguments must be null for CP_UTF8, or the call
  // fails.
  const int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(needed) + 1, '\0');
  WideCharToMultiByte(codePage, 0, text, -1, buffer.data(), needed, nullptr, nullptr);
  return std::string(buffer.data());
}

}  // namespace

std::string wideToAnsi(const wchar_t* text) { return toNarrow(CP_ACP, text); }

std::string wideToUtf8(const wchar_t* text) { return toNarrow(CP_UTF8, text); }
