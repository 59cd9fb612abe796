// The layout classes the application registers by XML tag, in table order.
#include "LoomLayout.h"
#include "SGridLayout.h"
#include "SLinearLayout.h"
#include "SObjectDefaultRegister.h"
#include "SObjectFactoryMgr.h"

namespace LOOM {

void RegisterLayoutClasses(SObjectFactoryMgr& mgr) {
    mgr.AddClassFactory<LoomLayout>(L"object");
    mgr.AddClassFactory<SLinearLayout>(L"object");
    mgr.AddClassFactory<SHBox>(L"linearLayout");
    mgr.AddClassFactory<SVBox>(L"linearLayout");
    mgr.AddClassFactory<SGridLayout>(L"object");
}

}  // namespace LOOM
