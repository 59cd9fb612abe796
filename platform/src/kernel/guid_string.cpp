/*
 * Parses the braced text form of a GUID in stages: length, punctuation, then the hexadecimal
 * groups. The result is built in a local and copied out only after every group has parsed, so a
 * malformed string leaves the output all zero.
 */
#include <objbase.h>

#include <cstring>

namespace {

int hexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// count hexadecimal digits at text into value; false when one is no digit.
bool readHex(const wchar_t* text, int count, unsigned long long* value) {
  *value = 0;
  for (int i = 0; i < count; ++i) {
    int digit = hexValue(text[i]);
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<unsigned>(digit);
  }
  return true;
}

}  // namespace

HRESULT IIDFromString(LPCWSTR lpsz, LPIID lpiid) {
  if (lpiid == nullptr) return E_INVALIDARG;
  std::memset(lpiid, 0, sizeof(GUID));
  // "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}": 38 characters.
  if (lpsz == nullptr) return CO_E_IIDSTRING;
  // Stops at the first terminator, so a short string is not read past its end; after this loop
  // index 38 is readable too.
  for (int i = 0; i < 38; ++i) {
    if (lpsz[i] == 0) return CO_E_IIDSTRING;
  }
  if (lpsz[38] != 0 || lpsz[0] != L'{' || lpsz[9] != L'-' || lpsz[14] != L'-' || lpsz[19] != L'-' ||
      lpsz[24] != L'-' || lpsz[37] != L'}') {
    return CO_E_IIDSTRING;
  }
  unsigned long long data1, data2, data3, clock, node;
  if (!readHex(lpsz + 1, 8, &data1) || !readHex(lpsz + 10, 4, &data2) || !readHex(lpsz + 15, 4, &data3) ||
      !readHex(lpsz + 20, 4, &clock) || !readHex(lpsz + 25, 12, &node)) {
    return CO_E_IIDSTRING;
  }
  GUID guid;
  guid.Data1 = static_cast<DWORD>(data1);
  guid.Data2 = static_cast<WORD>(data2);
  guid.Data3 = static_cast<WORD>(data3);
  guid.Data4[0] = static_cast<BYTE>(clock >> 8);
  guid.Data4[1] = static_cast<BYTE>(clock);
  // Highest byte first: a last group of 0123456789AB fills Data4[2] to Data4[7] with 01, 23, 45,
  // 67, 89, AB.
  for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<BYTE>(node >> (8 * (5 - i)));
  *lpiid = guid;
  return S_OK;
}
