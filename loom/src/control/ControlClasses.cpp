/*
 * Registers the built-in controls with the object factory manager, one call for each class. A call
 * passes the class as the template argument and the tag of its parent as text, so the control's
 * own tag is not written here. The animation controls are not in this list; RegisterExtControls
 * installs those.
 */
#include "control/ControlClasses.h"

#include "SObjectFactoryMgr.h"
#include "control/SActiveX.h"
#include "control/SAnimateImgWnd.h"
#include "control/SButton.h"
#include "control/SCalendar.h"
#include "control/SCalendarEx.h"
#include "control/SCheckBox.h"
#include "control/SComboBox.h"
#include "control/SComboView.h"
#include "control/SDateTimePicker.h"
#include "control/SEdit.h"
#include "control/SGroup.h"
#include "control/SHeaderCtrl.h"
#include "control/SHotKeyCtrl.h"
#include "control/SIconWnd.h"
#include "control/SImageButton.h"
#include "control/SImageWnd.h"
#include "control/SLine.h"
#include "control/SLink.h"
#include "control/SListBox.h"
#include "control/SListCtrl.h"
#include "control/SListView.h"
#include "control/SMCListView.h"
#include "control/SMenuBar.h"
#include "control/SPanel.h"
#include "control/SProgress.h"
#include "control/SRadioBox.h"
#include "control/SRealWnd.h"
#include "control/SRichEdit.h"
#include "control/SScrollBar.h"
#include "control/SScrollView.h"
#include "control/SSliderBar.h"
#include "control/SSpinButtonCtrl.h"
#include "control/SSplitWnd.h"
#include "control/SStatic.h"
#include "control/STabCtrl.h"
#include "control/STabPage.h"
#include "control/STileView.h"
#include "control/SToggle.h"
#include "control/STreeCtrl.h"
#include "control/STreeView.h"

namespace LOOM {

void RegisterControlClasses(SObjectFactoryMgr& mgr) {
    // The text is the tag of the class the control falls back to. For example, SFlashCtrl passes
    // "activex", and its IsClassName and ApplyAttribute both hand what they don't recognise to
    // SActiveX.
    mgr.AddClassFactory<SButton>(L"window");
    mgr.AddClassFactory<SImageButton>(L"button");
    mgr.AddClassFactory<SCheckBox>(L"window");
    mgr.AddClassFactory<SComboBox>(L"window");
    mgr.AddClassFactory<SComboView>(L"window");
    mgr.AddClassFactory<SRadioBox>(L"window");
    mgr.AddClassFactory<SProgress>(L"window");
    mgr.AddClassFactory<SStatic>(L"window");
    mgr.AddClassFactory<SImageWnd>(L"window");
    mgr.AddClassFactory<SLink>(L"window");
    mgr.AddClassFactory<SLine>(L"window");
    mgr.AddClassFactory<SListView>(L"div");
    mgr.AddClassFactory<STabCtrl>(L"window");
    mgr.AddClassFactory<STabPage>(L"window");
    mgr.AddClassFactory<SToggle>(L"window");
    mgr.AddClassFactory<SGroup>(L"window");
    mgr.AddClassFactory<SHeaderCtrl>(L"window");
    mgr.AddClassFactory<SIconWnd>(L"window");
    mgr.AddClassFactory<SAnimateImgWnd>(L"window");
    mgr.AddClassFactory<SActiveX>(L"window");
    mgr.AddClassFactory<SRichEdit>(L"div");
    // Where a parent is itself registered in this function, its line stands above those of its
    // children: the rich edit comes before this one, as the scroll view does before the list box
    // and the tree control. A new derived control keeps that order if it is added below its
    // parent.
    mgr.AddClassFactory<SEdit>(L"richedit");
    mgr.AddClassFactory<SPanel>(L"window");
    mgr.AddClassFactory<SScrollView>(L"div");
    mgr.AddClassFactory<SScrollBar>(L"window");
    mgr.AddClassFactory<SListBox>(L"scrollview");
    mgr.AddClassFactory<SListCtrl>(L"div");
    mgr.AddClassFactory<SMCListView>(L"div");
    mgr.AddClassFactory<STileView>(L"div");
    mgr.AddClassFactory<STreeCtrl>(L"scrollview");
    mgr.AddClassFactory<STreeView>(L"div");
    mgr.AddClassFactory<SCalendar>(L"window");
    mgr.AddClassFactory<SCalendarEx>(L"window");
    mgr.AddClassFactory<SDateTimePicker>(L"window");
    // This class has no include of its own, because it is declared together with SActiveX.
    mgr.AddClassFactory<SFlashCtrl>(L"activex");
    mgr.AddClassFactory<SHotKeyCtrl>(L"window");
    mgr.AddClassFactory<SMenuBar>(L"window");
    mgr.AddClassFactory<SRealWnd>(L"window");
    mgr.AddClassFactory<SSliderBar>(L"progress");
    mgr.AddClassFactory<SSpinButtonCtrl>(L"window");
    mgr.AddClassFactory<SSplitPane>(L"window");
    mgr.AddClassFactory<SSplitWnd>(L"window");
    // Both variants name "splitwnd" rather than "window", so their line has to change if the tag
    // of the split window does.
    mgr.AddClassFactory<SSplitWnd_Col>(L"splitwnd");
    mgr.AddClassFactory<SSplitWnd_Row>(L"splitwnd");
}

}  // namespace LOOM
