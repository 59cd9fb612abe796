/*
 * Gives identifiers one 16-byte layout and compares them byte by byte; the operators and the
 * IsEqual macros all end in IsEqualGUID.
 */
#ifndef HARLUNE_GUIDDEF_H
#define HARLUNE_GUIDDEF_H

#include <string.h>

#include <windef.h>

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, IID, CLSID;
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef IID* LPIID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

/* memcmp is exact because the fields, 4 + 2 + 2 + 8 bytes, leave no padding. */
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

#endif
