// Code-page conversion and string lengths.
//
// Wide strings hold UTF-32 in wchar_t; the ANSI and OEM code pages of this system are UTF-8,
// so CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_UTF8 all convert between UTF-8 and UTF-32.
// Lengths:
// - MultiByteToWideChar asked for the size (cchWideChar 0) answers what Windows answers:
//   the length in UTF-16 units (a character outside the basic plane counts 2). That is never
//   less than the wchar_t elements the conversion writes, so a buffer of that size is always
//   enough. When it converts, the buffer size and the result count wchar_t elements.
// - WideCharToMultiByte counts its input in wchar_t elements and its output in bytes.
// - lstrlenW counts wchar_t elements (what can be indexed), not UTF-16 units.
#ifndef HARLUNE_STRINGAPISET_H
#define HARLUNE_STRINGAPISET_H

#include <windef.h>
#include <winerror.h>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

#ifdef __cplusplus
extern "C" {
#endif

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar);
int WINAPI lstrlenW(LPCWSTR lpString);
int WINAPI lstrlenA(LPCSTR lpString);

#ifdef __cplusplus
}
#endif

#endif
