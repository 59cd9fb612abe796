// The basic controls' entries in the factory registry.
#pragma once

namespace LOOM {

class SObjectFactoryMgr;

void RegisterControlClasses(SObjectFactoryMgr& mgr);

}  // namespace LOOM
