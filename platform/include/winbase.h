// Kernel face: threads, waits, synchronisation objects, time, last error, versions.
#ifndef HARLUNE_WINBASE_H
#define HARLUNE_WINBASE_H

#include <windef.h>
#include <winerror.h>
#include <winbase_global.h>

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// As a timeout this value means no limit, so the longest finite wait is 0xFFFFFFFE milliseconds,
// about 49.7 days.
#define INFINITE 0xFFFFFFFFu

#define STATUS_WAIT_0 ((DWORD)0x00000000L)
#define STATUS_ABANDONED_WAIT_0 ((DWORD)0x00000080L)
#define STATUS_TIMEOUT ((DWORD)0x00000102L)
#define STATUS_PENDING ((DWORD)0x00000103L)
#define WAIT_OBJECT_0 ((DWORD)0x00000000L)
#define WAIT_ABANDONED ((DWORD)0x00000080L)
#define WAIT_ABANDONED_0 ((DWORD)0x00000080L)
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
// A wait on several handles reports WAIT_OBJECT_0 or WAIT_ABANDONED_0 plus the handle's index.
// With at most 64 handles these span 0 to 63 and 128 to 191, so they meet neither each other nor
// WAIT_TIMEOUT (258).
#define MAXIMUM_WAIT_OBJECTS 64
// This is 259, an ordinary exit code too: a thread that ends with 259 looks as if it were still
// running. Waiting on the thread handle tells the two apart.
#define STILL_ACTIVE STATUS_PENDING

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000

#define CREATE_EVENT_MANUAL_RESET 0x00000001
#define CREATE_EVENT_INITIAL_SET 0x00000002

#define VER_PLATFORM_WIN32_NT 2

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

// The first six fields repeat OSVERSIONINFOW in the same order, so a pointer to this structure can
// be cast for GetVersionExW. dwOSVersionInfoSize, set by the caller before the call, tells the two
// forms apart.
typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

extern "C" {

DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);

BOOL CloseHandle(HANDLE hObject);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);
void ExitThread(DWORD dwExitCode);
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
DWORD GetCurrentThreadId(void);
void Sleep(DWORD dwMilliseconds);

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds);

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                        LONG lMaximumCount, LPCSTR lpName);
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                        LONG lMaximumCount, LPCWSTR lpName);
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
// The count wraps to 0 after 2^32 milliseconds, about 49.7 days. Unsigned subtraction still gives
// the right interval across one wrap: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
DWORD GetTickCount(void);
ULONGLONG GetTickCount64(void);
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

// Reports the running Linux kernel's major.minor, so "%d.%d" callers get a real value.
BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);

void OutputDebugStringA(LPCSTR lpOutputString);

// (a x b) / c rounded half away from zero; -1 when c is 0 or the result overflows.
int MulDiv(int nNumber, int nNumerator, int nDenominator);
void OutputDebugStringW(LPCWSTR lpOutputString);

}  // extern "C"

// Full-barrier atomics, like their Win32 namesakes; each returns what Win32 returns.
inline LONG InterlockedIncrement(LONG volatile* addend) {
  return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* addend) {
  // Returns the new value, so when several threads drop a reference count, exactly one of them
  // sees 0 and may destroy the object.
  return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
  // Returns the value before the addition, unlike InterlockedIncrement: adding 3 to 5 stores 8 and
  // returns 5.
  return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  // The builtin overwrites comparand with the value it found when the comparison fails; on success
  // comparand equals the old value already. With 5 stored, comparand 5 and exchange 9, 9 is stored
  // and 5 returned; with 7 stored, nothing changes and 7 is returned.
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONG64 InterlockedCompareExchange64(LONG64 volatile* destination, LONG64 exchange,
                                           LONG64 comparand) {
  // The false asks for the strong form. A weak one may fail although the values match, and the
  // comparand returned would then look like success to the caller.
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}

#ifdef UNICODE
#define CreateMutex CreateMutexW
#define CreateEvent CreateEventW
#define CreateSemaphore CreateSemaphoreW
// This mapping stands in the UNICODE branch alone, because the header declares just the wide form.
#define GetVersionEx GetVersionExW
#define OutputDebugString OutputDebugStringW
#else
#define CreateMutex CreateMutexA
#define CreateEvent CreateEventA
#define CreateSemaphore CreateSemaphoreA
#define OutputDebugString OutputDebugStringA
#endif

#endif
