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

// The process's current directory. A path may use either separator. SetCurrentDirectoryW
// fails with ERROR_PATH_NOT_FOUND (ERROR_DIRECTORY for a file) and leaves the directory as it
// was. The program's own folder, named as GetModuleFileNameW names the program, is entered as
// the folder the program was started from, whatever that name now leads to or stands for
// (another folder may hold the same name in wide text). GetCurrentDirectoryW answers like
// GetEnvironmentVariableW: the length without the terminator, or the size it needs when the
// buffer of nBufferLength characters is too small.
BOOL SetCurrentDirectoryW(LPCWSTR lpPathName);
DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);

}  // extern "C"

#ifdef UNICODE
#define GetEnvironmentVariable GetEnvironmentVariableW
#define SetEnvironmentVariable SetEnvironmentVariableW
#define SetCurrentDirectory SetCurrentDirectoryW
#define GetCurrentDirectory GetCurrentDirectoryW
#else
#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA
#endif

#endif
