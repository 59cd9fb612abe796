// The C library's wchar.h with the Windows runtime's case-insensitive comparisons.
#include_next <wchar.h>

#ifndef HARLUNE_CRT_WCHAR_H
#define HARLUNE_CRT_WCHAR_H

#ifdef __cplusplus
extern "C" {
#endif

// ASCII letters compare without regard to case, as in the "C" locale; the result is the
// difference of the first differing characters after folding to lower case.
int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count);

#ifdef __cplusplus
}
#endif

#endif
