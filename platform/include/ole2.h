#ifndef HARLUNE_OLE2_H
#define HARLUNE_OLE2_H

#include <windows.h>
#include <objbase.h>

// Initialises OLE on the calling thread: S_OK the first time, S_FALSE for every further call
// on the same thread. Each successful call is matched by one OleUninitialize.
extern "C" HRESULT OleInitialize(LPVOID pvReserved);
extern "C" void OleUninitialize(void);

#endif
