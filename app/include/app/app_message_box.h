// The program's message boxes: the framework's box over the owner, mirrored as a whole (icon
// and text on the right, the buttons in mirrored order) while the language reads right to left.
// UI thread.
#pragma once

#include <windows.h>

#include <string>

// MB_RTLREADING | MB_RIGHT for a language read right to left, 0 for any other.
UINT readingOrderFlags(const std::wstring& languageCode);

// The id of the button chosen.
INT_PTR showAppMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);
