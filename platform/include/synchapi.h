// Opening named synchronisation objects by name. Named semaphores and mutexes are shared by
// every process of the machine; CreateSemaphore and CreateMutex with a name make or open one.
#ifndef HARLUNE_SYNCHAPI_H
#define HARLUNE_SYNCHAPI_H

#include <windef.h>
#include <winerror.h>

#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000L
#endif
#define SEMAPHORE_MODIFY_STATE 0x0002
#define SEMAPHORE_ALL_ACCESS 0x001F0003
#define MUTEX_MODIFY_STATE 0x0001
#define MUTEX_ALL_ACCESS 0x001F0001

extern "C" {

// ERROR_FILE_NOT_FOUND when no process has a semaphore of that name open.
HANDLE OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
HANDLE OpenSemaphoreW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);

// ERROR_FILE_NOT_FOUND when no process has a mutex of that name open.
HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);

}  // extern "C"

#ifdef UNICODE
#define OpenSemaphore OpenSemaphoreW
#else
#define OpenSemaphore OpenSemaphoreA
#endif

#endif
