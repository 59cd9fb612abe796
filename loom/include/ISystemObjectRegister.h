// Fills the factory registry with the framework's own classes, group by group.
#pragma once

#include "IObjRef.h"

namespace LOOM {

class SObjectFactoryMgr;

struct ISystemObjectRegister : public IObjRef {
    virtual void RegisterLayouts(SObjectFactoryMgr& mgr) = 0;
    virtual void RegisterSkins(SObjectFactoryMgr& mgr) = 0;
    virtual void RegisterWindows(SObjectFactoryMgr& mgr) = 0;
    virtual void RegisterInterpolators(SObjectFactoryMgr& mgr) = 0;
};

}  // namespace LOOM
