// The skin classes the application registers by XML tag, in table order.
#include "SObjectDefaultRegister.h"
#include "SObjectFactoryMgr.h"
#include "SSKinGroup.h"
#include "SSkinButton.h"
#include "SSkinColorRect.h"
#include "SSkinGradation.h"
#include "SSkinImgCenter.h"
#include "SSkinImgFrame.h"
#include "SSkinScrollbar.h"
#include "SSkinShape.h"

namespace LOOM {

// The string is not a unique key: six classes share skinObjBase and three share imglist. It
// matches the base class where that can be seen, as with SSkinScrollbar, which builds on
// SSkinImgList. Each call adds one class, so a new skin class needs its own line here.
void RegisterSkinClasses(SObjectFactoryMgr& mgr) {
    mgr.AddClassFactory<SSkinImgList>(L"skinObjBase");
    mgr.AddClassFactory<SSkinImgCenter>(L"imglist");
    mgr.AddClassFactory<SSkinImgFrame>(L"imglist");
    mgr.AddClassFactory<SSkinImgFrame2>(L"imgframe");
    mgr.AddClassFactory<SSkinButton>(L"skinObjBase");
    mgr.AddClassFactory<SSkinGradation>(L"skinObjBase");
    mgr.AddClassFactory<SSkinScrollbar>(L"imglist");
    mgr.AddClassFactory<SSkinColorRect>(L"skinObjBase");
    mgr.AddClassFactory<SSkinShape>(L"skinObjBase");
    mgr.AddClassFactory<SSKinGroup>(L"skinObjBase");
}

}  // namespace LOOM
