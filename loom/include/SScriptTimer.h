// The table of script timers by native timer id. Nothing in this program starts one; the
// table kills whatever it holds when it is destroyed.
#pragma once

#include <windows.h>

#include "SSingletonMap.h"
#include "SWindowMgr.h"

namespace LOOM {

struct SCRIPTTIMERINFO {
    SWND window;
    UINT id;
};

class SScriptTimer : public SSingletonMap<SScriptTimer, 3, SCRIPTTIMERINFO, UINT_PTR> {
public:
    SScriptTimer() = default;
    ~SScriptTimer() override;
};

}  // namespace LOOM
