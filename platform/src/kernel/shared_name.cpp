/*
 * Turns an object's wide name into a UTF-8 file name. Namespace prefixes come off first, then one
 * pass checks and encodes the characters; *name is written only on success.
 */
#include "shared_name.h"

#include <cstdint>

namespace platform {

namespace {

constexpr size_t kNameMax = 200;

void appendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool sharedName(const std::wstring& wide, std::string* name) {
  std::wstring rest = wide;
  for (const wchar_t* prefix : {L"Global\\", L"Local\\"}) {
    const std::wstring p(prefix);
    if (rest.compare(0, p.size(), p) == 0) rest = rest.substr(p.size());
  }
  if (rest.empty()) return false;
  std::string utf8;
  for (wchar_t wc : rest) {
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c == '/' || c == '\\' || c < 0x20 || c > 0x10FFFF) return false;
    appendUtf8(c, utf8);
  }
  // The limit counts encoded bytes, not characters: 100 characters of three bytes each are too
  // long.
  if (utf8.size() > kNameMax) return false;
  *name = utf8;
  return true;
}

}  // namespace platform
