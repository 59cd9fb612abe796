// The table of script timers by native timer id. Nothing in this program starts one; the
// table kills whatever it holds when it is destroyed.
#pragma once

#include <windows.h>

#include "SCmnMap.h"
#include "SSingleton2.h"
#include "SWindowMgr.h"

namespace LOOM {

struct SCRIPTTIMERINFO {
    SWND window;
    UINT id;
};

class SScriptTimer : public SSingleton2<SScriptTimer, 3>, public SCmnMap<SCRIPTTIMERINFO, UINT_PTR> {
public:
    SScriptTimer() = default;
    ~SScriptTimer() override;
};

}  // namespace LOOM
