// Input-method contexts of windows.
#ifndef HARLUNE_IMM_H
#define HARLUNE_IMM_H

#include <windef.h>
#include <windef_ui.h>

DECLARE_HANDLE(HIMC);

HIMC ImmGetContext(HWND hWnd);
// Each context obtained from ImmGetContext is handed back here with the same window.
BOOL ImmReleaseContext(HWND hWnd, HIMC hIMC);
HIMC ImmAssociateContext(HWND hWnd, HIMC hIMC);

#endif
