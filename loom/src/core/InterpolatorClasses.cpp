// The animation interpolators of the factory registry, in registration order; each is built
// with its default parameters (factor 1, tension 2, extra tension 1.5, one cycle).
#include "SInterpolator.h"
#include "SObjectDefaultRegister.h"
#include "SObjectFactoryMgr.h"

namespace LOOM {

void RegisterInterpolatorClasses(SObjectFactoryMgr& mgr) {
    const wchar_t* base = L"interpolator_base";
    mgr.AddClassFactory<SLinearInterpolator>(base);
    mgr.AddClassFactory<SAccelerateInterpolator>(base);
    mgr.AddClassFactory<SDecelerateInterpolator>(base);
    mgr.AddClassFactory<SAccelerateDecelerateInterpolator>(base);
    mgr.AddClassFactory<SAnticipateInterpolator>(base);
    mgr.AddClassFactory<SAnticipateOvershootInterpolator>(base);
    mgr.AddClassFactory<SBounceInterpolator>(base);
    mgr.AddClassFactory<SCycleInterpolator>(base);
    mgr.AddClassFactory<SOvershootInterpolator>(base);
}

}  // namespace LOOM
