// The window classes of the factory registry, in registration order.
#include "SCaption.h"
#include "SObjectDefaultRegister.h"
#include "SObjectFactoryMgr.h"
#include "SWindow.h"
#include "control/ControlClasses.h"

namespace LOOM {

void RegisterWindowClasses(SObjectFactoryMgr& mgr) {
    mgr.AddClassFactory<SWindow>(L"object");
    mgr.AddClassFactory<SCaption>(L"window");
    RegisterControlClasses(mgr);
}

}  // namespace LOOM
