// Shell light-weight helpers: integer parsing, and a COM stream over a private copy of a
// memory block.
#ifndef HARLUNE_SHLWAPI_H
#define HARLUNE_SHLWAPI_H

#include <windef.h>
#include <objidl.h>

#define STIF_DEFAULT 0x00000000L
#define STIF_SUPPORT_HEX 0x00000001L

#ifdef __cplusplus
extern "C" {
#endif

// Leading blanks, an optional sign, then decimal digits (or, with STIF_SUPPORT_HEX, "0x" and
// hexadecimal digits) up to the first other character. FALSE and 0 when no digit is read.
BOOL StrToIntExW(LPCWSTR pszString, DWORD dwFlags, int* piRet);

#ifdef __cplusplus
}
#endif

// The stream starts with a copy of cbInit bytes at pInit (none when pInit is null), at
// position 0, and grows as it is written. Null when memory runs out.
IStream* WINAPI SHCreateMemStream(const BYTE* pInit, UINT cbInit);

#endif
