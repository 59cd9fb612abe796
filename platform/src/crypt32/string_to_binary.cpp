#include <wincrypt.h>
#include <windows.h>

#include <cstring>
#include <vector>

namespace {

int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes of the text, or false for text that is not Base64.
bool decodeBase64(const char* text, size_t length, std::vector<BYTE>& out) {
  uint32_t bits = 0;
  int bitCount = 0;
  size_t symbols = 0;
  size_t padding = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (isBlank(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = base64Value(c);
    // A symbol after padding, or an unknown character.
    if (value < 0 || padding > 0) return false;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    bitCount += 6;
    ++symbols;
    if (bitCount >= 8) {
      bitCount -= 8;
      out.push_back(static_cast<BYTE>((bits >> bitCount) & 0xFF));
    }
  }
  // One symbol alone in its group carries no whole byte; padding must complete the group.
  if (symbols % 4 == 1) return false;
  if (padding > 0 && (padding > 2 || (symbols + padding) % 4 != 0)) return false;
  // Bits left over must be zero, or the text was not made by an encoder.
  if (bitCount > 0 && (bits & ((1u << bitCount) - 1)) != 0) return false;
  return true;
}

}  // namespace

BOOL CryptStringToBinaryA(LPCSTR pszString, DWORD cchString, DWORD dwFlags, BYTE* pbBinary, DWORD* pcbBinary,
                          DWORD* pdwSkip, DWORD* pdwFlags) {
  if (pszString == nullptr || pcbBinary == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dwFlags != CRYPT_STRING_BASE64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const size_t length = cchString != 0 ? cchString : std::strlen(pszString);
  std::vector<BYTE> bytes;
  if (!decodeBase64(pszString, length, bytes)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (pdwSkip != nullptr) *pdwSkip = 0;
  if (pdwFlags != nullptr) *pdwFlags = CRYPT_STRING_BASE64;
  if (pbBinary == nullptr) {
    *pcbBinary = static_cast<DWORD>(bytes.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (*pcbBinary < bytes.size()) {
    *pcbBinary = static_cast<DWORD>(bytes.size());
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  if (!bytes.empty()) std::memcpy(pbBinary, bytes.data(), bytes.size());
  *pcbBinary = static_cast<DWORD>(bytes.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
