// The C library's string.h with the Windows runtime's case-insensitive comparisons.
#include_next <string.h>

#ifndef HARLUNE_CRT_STRING_H
#define HARLUNE_CRT_STRING_H

#ifdef __cplusplus
extern "C" {
#endif

// ASCII letters compare without regard to case, as in the "C" locale; the result is the
// difference of the first differing characters after folding to lower case.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);

#ifdef __cplusplus
}
#endif

#endif
