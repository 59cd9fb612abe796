// Makes script modules for containers; the application object holds one when installed.
#pragma once

#include "IObjRef.h"

namespace LOOM {

struct IScriptModule;

struct IScriptFactory : public IObjRef {
    virtual HRESULT CreateScriptModule(IScriptModule** out) = 0;
    virtual ~IScriptFactory() = default;
};

}  // namespace LOOM
