#include "control/ControlClasses.h"

#include "SObjectFactoryMgr.h"
#include "control/SAnimateImgWnd.h"
#include "control/SButton.h"
#include "control/SCheckBox.h"
#include "control/SGroup.h"
#include "control/SHeaderCtrl.h"
#include "control/SIconWnd.h"
#include "control/SImageButton.h"
#include "control/SImageWnd.h"
#include "control/SLine.h"
#include "control/SLink.h"
#include "control/SProgress.h"
#include "control/SRadioBox.h"
#include "control/SStatic.h"
#include "control/STabCtrl.h"
#include "control/STabPage.h"
#include "control/SToggle.h"

namespace LOOM {

void RegisterControlClasses(SObjectFactoryMgr& mgr) {
    mgr.AddClassFactory<SButton>(L"window");
    mgr.AddClassFactory<SImageButton>(L"button");
    mgr.AddClassFactory<SCheckBox>(L"window");
    mgr.AddClassFactory<SRadioBox>(L"window");
    mgr.AddClassFactory<SProgress>(L"window");
    mgr.AddClassFactory<SStatic>(L"window");
    mgr.AddClassFactory<SImageWnd>(L"window");
    mgr.AddClassFactory<SLink>(L"window");
    mgr.AddClassFactory<SLine>(L"window");
    mgr.AddClassFactory<STabCtrl>(L"window");
    mgr.AddClassFactory<STabPage>(L"window");
    mgr.AddClassFactory<SToggle>(L"window");
    mgr.AddClassFactory<SGroup>(L"window");
    mgr.AddClassFactory<SHeaderCtrl>(L"window");
    mgr.AddClassFactory<SIconWnd>(L"window");
    mgr.AddClassFactory<SAnimateImgWnd>(L"window");
}

}  // namespace LOOM
