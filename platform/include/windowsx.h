// Message-parameter crackers.
#ifndef HARLUNE_WINDOWSX_H
#define HARLUNE_WINDOWSX_H

#include <windows.h>

// Unpack signed coordinates from a message parameter; the short cast turns 0xFFFF into -1.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

#endif
