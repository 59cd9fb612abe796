// A script engine a container may carry; no container of this program creates one, so window
// events never reach a script, but windows still store the handlers that layouts name.
#pragma once

#include <windows.h>

namespace LOOM {

class EventArgs;

struct IScriptModule {
    // Runs the UTF-8 handler text for the event.
    virtual BOOL ExecuteEvent(const char* handler, EventArgs* args) = 0;

protected:
    ~IScriptModule() = default;
};

}  // namespace LOOM
