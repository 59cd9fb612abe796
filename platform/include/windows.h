// The Win32 face of the platform layer. Each area's header joins once that area exists.
#ifndef HARLUNE_WINDOWS_H
#define HARLUNE_WINDOWS_H

#ifndef __cplusplus
#error "the platform layer's Win32 headers are C++ only"
#endif

#include <windef.h>
#include <winnt.h>
#include <winerror.h>
#include <guiddef.h>
#include <winbase.h>

#if __has_include(<fileapi.h>)
#include <fileapi.h>
#endif
#if __has_include(<stringapiset.h>)
#include <stringapiset.h>
#endif
#if __has_include(<winuser.h>)
#include <winuser.h>
#endif
#if __has_include(<wingdi.h>)
#include <wingdi.h>
#endif
#if __has_include(<winreg.h>)
#include <winreg.h>
#endif
#if __has_include(<libloaderapi.h>)
#include <libloaderapi.h>
#endif
#if __has_include(<processthreadsapi.h>)
#include <processthreadsapi.h>
#endif
#if __has_include(<synchapi.h>)
#include <synchapi.h>
#endif
#if __has_include(<securitybaseapi.h>)
#include <securitybaseapi.h>
#endif
#if __has_include(<processenv.h>)
#include <processenv.h>
#endif
#if __has_include(<winnls.h>)
#include <winnls.h>
#endif
#if __has_include(<consoleapi.h>)
#include <consoleapi.h>
#endif
#if __has_include(<sysinfoapi.h>)
#include <sysinfoapi.h>
#endif
#if __has_include(<heapapi.h>)
#include <heapapi.h>
#endif

#endif
