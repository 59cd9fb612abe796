// Length-prefixed wide strings: the byte length lies in the four bytes before the text, and
// a terminating zero follows it.
#include <oleauto.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// At least one whole wchar_t, so that the text after the prefix keeps the alignment malloc gave
// the block.
constexpr size_t kPrefix = sizeof(wchar_t) > 4 ? sizeof(wchar_t) : 4;

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  const uint64_t bytes = static_cast<uint64_t>(ui) * sizeof(OLECHAR);
  // The product is taken in 64 bits and so cannot wrap; the limit keeps it within the 32-bit
  // length field.
  if (bytes > 0xFFFFFFF0u) return nullptr;
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const uint32_t length = static_cast<uint32_t>(bytes);
  std::memcpy(block + kPrefix - 4, &length, 4);
  BSTR text = reinterpret_cast<BSTR>(block + kPrefix);
  if (strIn != nullptr) std::memcpy(text, strIn, bytes);
  else std::memset(text, 0, bytes);
  // The terminator is not part of the stored length.
  text[ui] = 0;
  return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  // Stops at the first zero; text with zeros inside needs SysAllocStringLen.
  return SysAllocStringLen(psz, static_cast<UINT>(std::wcslen(psz)));
}

void SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) std::free(reinterpret_cast<char*>(bstrString) - kPrefix);
}

UINT SysStringLen(BSTR pbstr) {
  if (pbstr == nullptr) return 0;
  uint32_t length = 0;
  std::memcpy(&length, reinterpret_cast<char*>(pbstr) - 4, 4);
  // The prefix counts bytes, so it is divided back into characters.
  return length / sizeof(OLECHAR);
}
