// Text encodings of binary data (the part of the cryptography API the program uses).
#ifndef HARLUNE_WINCRYPT_H
#define HARLUNE_WINCRYPT_H

#include <windows.h>

#define CRYPT_STRING_BASE64HEADER 0x00000000
#define CRYPT_STRING_BASE64 0x00000001
#define CRYPT_STRING_BINARY 0x00000002
#define CRYPT_STRING_BASE64REQUESTHEADER 0x00000003
#define CRYPT_STRING_HEX 0x00000004
#define CRYPT_STRING_HEXASCII 0x00000005
#define CRYPT_STRING_BASE64_ANY 0x00000006
#define CRYPT_STRING_ANY 0x00000007
#define CRYPT_STRING_HEX_ANY 0x00000008

// Decodes the text (cchString characters, or up to its zero when 0). With pbBinary null,
// *pcbBinary receives the size needed. Only CRYPT_STRING_BASE64 is provided: blanks and line
// breaks are skipped, "=" padding may be left out; anything else is ERROR_INVALID_DATA.
BOOL CryptStringToBinaryA(LPCSTR pszString, DWORD cchString, DWORD dwFlags, BYTE* pbBinary, DWORD* pcbBinary,
                          DWORD* pdwSkip, DWORD* pdwFlags);

#endif
