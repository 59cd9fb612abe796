// The program's environment variables. Names are matched without regard to ASCII case, as
// the programs written against this face expect ("SystemRoot", "systemroot").
#ifndef HARLUNE_PROCESSENV_H
#define HARLUNE_PROCESSENV_H

#include <windef.h>
#include <winerror.h>

extern "C" {

// The value's length without the terminator; when the buffer of nSize characters is too
// small, the size it needs (terminator included) and the buffer is left alone; 0 with
// ERROR_ENVVAR_NOT_FOUND when the variable is not set (0 with ERROR_SUCCESS for an empty value).
DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);

// Sets the variable, or removes it when lpValue is null; FALSE with ERROR_INVALID_PARAMETER
// for an empty name or one that holds "=".
BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);

}  // extern "C"

#ifdef UNICODE
#define GetEnvironmentVariable GetEnvironmentVariableW
#define SetEnvironmentVariable SetEnvironmentVariableW
#else
#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA
#endif

#endif
