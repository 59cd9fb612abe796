// The registrar the application object runs when none is given: the framework's built-in
// classes, each group in table order. Each group's table lives beside its classes.
#pragma once

#include "ISystemObjectRegister.h"

namespace LOOM {

// One per group, each in its folder: loom/src/layout/LayoutClasses.cpp,
// loom/src/skin/SkinClasses.cpp, loom/src/core/WindowClasses.cpp,
// loom/src/core/InterpolatorClasses.cpp.
void RegisterLayoutClasses(SObjectFactoryMgr& mgr);
void RegisterSkinClasses(SObjectFactoryMgr& mgr);
void RegisterWindowClasses(SObjectFactoryMgr& mgr);
void RegisterInterpolatorClasses(SObjectFactoryMgr& mgr);

class SObjectDefaultRegister : public TObjRefImpl<ISystemObjectRegister> {
public:
    void RegisterLayouts(SObjectFactoryMgr& mgr) override { RegisterLayoutClasses(mgr); }
    void RegisterSkins(SObjectFactoryMgr& mgr) override { RegisterSkinClasses(mgr); }
    void RegisterWindows(SObjectFactoryMgr& mgr) override { RegisterWindowClasses(mgr); }
    void RegisterInterpolators(SObjectFactoryMgr& mgr) override { RegisterInterpolatorClasses(mgr); }
};

}  // namespace LOOM
