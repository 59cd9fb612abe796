#ifndef HARLUNE_OBJBASE_H
#define HARLUNE_OBJBASE_H

#include <windows.h>
#include <objidl.h>

// Sixteen random bytes with the version 4 and variant bits set; never fails for a valid pointer.
extern "C" HRESULT CoCreateGuid(GUID* pguid);

#endif
