/*
 * Keeps the last error per thread, so threads never overwrite each other's.
 */
#include <windows.h>

static thread_local DWORD tLastError = ERROR_SUCCESS;

DWORD GetLastError(void) { return tLastError; }

void SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }
