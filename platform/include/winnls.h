// Language identifiers and the user's interface language.
#pragma once

#include <windef.h>

typedef WORD LANGID;

#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))
#define PRIMARYLANGID(id) ((WORD)(id) & 0x3ff)
#define SUBLANGID(id) ((WORD)(id) >> 10)

#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01

#ifdef __cplusplus
extern "C" {
#endif

// The language the user's interface is shown in.
LANGID GetUserDefaultUILanguage(void);

#ifdef __cplusplus
}
#endif
