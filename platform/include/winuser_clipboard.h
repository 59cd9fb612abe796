// The clipboard: one owner at a time puts data on it by format; text formats are converted
// into one another on the way out.
#ifndef HARLUNE_WINUSER_CLIPBOARD_H
#define HARLUNE_WINUSER_CLIPBOARD_H

#include <windef.h>
#include <windef_ui.h>

#define ERROR_CLIPBOARD_NOT_OPEN 1418L

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_OEMTEXT 7
#define CF_UNICODETEXT 13
#define CF_LOCALE 16

BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard(void);
BOOL EmptyClipboard(void);
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats(void);
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner(void);
HWND GetOpenClipboardWindow(void);
DWORD GetClipboardSequenceNumber(void);

#endif
