// The native timer id under which a host window runs the timer of one of its windows:
// ((window timer id | 0x80) << 24) | (window handle & 0xFFFFFF). Window timer ids are 0 to 127,
// the top bit marks the id as a window's, and only the low 24 bits of the handle take part.
#pragma once

#include <windows.h>

#include "SWindowMgr.h"

namespace LOOM {

constexpr UINT kMaxWindowTimerId = 0x7F;

// 0 for a window timer id above 127, which the encoding cannot carry.
inline UINT_PTR MakeHostTimerId(SWND window, UINT windowTimerId) {
    if (windowTimerId > kMaxWindowTimerId) return 0;
    return (static_cast<UINT_PTR>(windowTimerId | 0x80u) << 24) | (window & 0xFFFFFFu);
}

inline bool IsHostTimerId(UINT_PTR nativeId) { return (nativeId & 0x80000000u) != 0 && nativeId <= 0xFFFFFFFFu; }
inline SWND HostTimerWindow(UINT_PTR nativeId) { return static_cast<SWND>(nativeId & 0xFFFFFFu); }
inline UINT HostTimerWindowId(UINT_PTR nativeId) { return static_cast<UINT>((nativeId >> 24) & 0x7Fu); }

}  // namespace LOOM
