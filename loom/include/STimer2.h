// The timer service of windows without a host: each (window, id) pair runs on a thread timer,
// and every tick is delivered to the window as message 0x1938 with the window's own id.
#pragma once

#include <windows.h>

#include "SSingletonMap.h"
#include "SWindowMgr.h"

namespace LOOM {

constexpr UINT UM_STIMER2 = 0x1938;

struct STimer2Record {
    SWND window;
    UINT id;
};

class STimer2 : public SSingletonMap<STimer2, 2, STimer2Record, UINT_PTR> {
public:
    STimer2() = default;
    ~STimer2() override;

    // Replaces a running timer of the same window and id; FALSE when SetTimer fails.
    BOOL Start(SWND window, UINT id, UINT periodMs);
    void Stop(SWND window, UINT id);
    void StopAll(SWND window);

    // How many timers run (one native timer each).
    UINT GetCount() const { return GetMap()->GetCount(); }

    static void CALLBACK OnThreadTimer(HWND hwnd, UINT message, UINT_PTR nativeId, DWORD time);
};

}  // namespace LOOM
