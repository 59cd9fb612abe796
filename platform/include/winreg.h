// Registry face: opening keys, enumerating subkeys and reading values. Results are Win32
// error codes (LSTATUS), never the last error.
#ifndef HARLUNE_WINREG_H
#define HARLUNE_WINREG_H

#include <windef.h>
#include <winerror.h>

// Declares read access to a registry-style tree of keys and typed values. A caller starts from a
// predefined root, opens a subkey with the rights it needs, enumerates or queries through the
// resulting handle, and closes it with RegCloseKey. Each call returns its status directly, so test
// it against ERROR_SUCCESS, which is 0, and not as a BOOL.
typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef DWORD ACCESS_MASK;

DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;

// The LONG cast makes the value negative, so it widens to 0xFFFFFFFF80000000 in 64 bits; compare
// with the macro, not the bare number.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

#define READ_CONTROL 0x00020000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
// Works out to 0x20019, and KEY_WRITE to 0x20006.
#define KEY_READ ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & (~SYNCHRONIZE))
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & (~SYNCHRONIZE))
#define KEY_EXECUTE ((KEY_READ) & (~SYNCHRONIZE))
// Here the mask matters: STANDARD_RIGHTS_ALL includes SYNCHRONIZE, and removing it leaves 0xF003F.
#define KEY_ALL_ACCESS                                                                                  \
  ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | \
    KEY_NOTIFY | KEY_CREATE_LINK) &                                                                     \
   (~SYNCHRONIZE))

#define REG_NONE 0
#define REG_SZ 1
// Text with unexpanded references to environment variables; the reader expands them.
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

extern "C" {

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
// *lpcchName goes in as the capacity with the terminator and comes back as the length without it,
// so reset it before each call. Count dwIndex up from 0 until ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);

// String data of the W form is wide text in wchar_t units; sizes are in bytes.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
// With lpData null, only the size is reported. Three characters and a terminator in 4-byte wchar_t
// take 16 bytes.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);

LSTATUS RegCloseKey(HKEY hKey);

}  // extern "C"

#ifdef UNICODE
// UNICODE must be set alike wherever this is included, as it decides which string type these names
// take.
#define RegOpenKeyEx RegOpenKeyExW
#define RegEnumKeyEx RegEnumKeyExW
#define RegQueryValueEx RegQueryValueExW
#else
#define RegOpenKeyEx RegOpenKeyExA
#define RegEnumKeyEx RegEnumKeyExA
#define RegQueryValueEx RegQueryValueExA
#endif

#endif
