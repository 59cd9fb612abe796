#ifndef HARLUNE_OBJBASE_H
#define HARLUNE_OBJBASE_H

#include <windows.h>

// Sixteen random bytes with the version 4 and variant bits set; never fails for a valid pointer.
extern "C" HRESULT CoCreateGuid(GUID* pguid);

#ifndef CO_E_IIDSTRING
#define CO_E_IIDSTRING ((HRESULT)0x800401F4L)
#endif

// Reads a GUID in registry form, "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (hexadecimal digits
// of either case); CO_E_IIDSTRING, the GUID zeroed, for anything else.
extern "C" HRESULT IIDFromString(LPCWSTR lpsz, LPIID lpiid);

#endif
