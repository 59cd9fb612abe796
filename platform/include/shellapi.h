// Shell operations: opening a document or web page with the desktop's handler.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

// Verb "open" (or null) hands the file or URL to the desktop's opener (xdg-open, found on
// PATH). Returns a value above 32 once the opener has started, else an SE_ERR_* code.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand);

#ifdef __cplusplus
}
#endif
