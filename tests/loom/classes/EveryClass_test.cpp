// Every class a layout or skin document can name exists under its tag: the factories create it,
// it reports that tag and its kind and accepts its base class's names; a window is also created
// from a layout, laid out and painted in a container. A class registered under a borrowed
// implementation (a placeholder) reports another tag and fails here.
#include <gtest/gtest.h>

#include <string>

#include "IObjRef.h"
#include "SApplication.h"
#include "SObjectInfo.h"
#include "control/ext/ExtControls.h"
#include "control_fixture.h"
#include "sys_skins.h"
#include "test_container.h"

namespace {

using namespace LOOM;
using control_test::ControlTest;

// These numbers go into SObjectInfo as they are and are compared with what GetObjectKind returns,
// so they must match the framework's own kind values.
constexpr int kWindow = 1, kSkin = 2, kLayout = 3, kInterpolator = 4;

// One expected class: the tag and kind together choose the factory, because some tags exist in two
// kinds.
struct ClassCase {
    const wchar_t* tag;
    int kind;
    // One accepted name is checked for each row, not the whole chain of base classes: imgframe2 is
    // checked against imgframe, and imgframe in its own row against imglist.
    const wchar_t* base;  // a name the class must accept besides its own (null: none to check)
};

// The tags button, group and scrollbar appear both as skins and as windows, so a tag alone does
// not identify a row. Spelling and case must be exact, since the tests compare the reported tag
// character by character. Both tests walk this table, so a new window row is also laid out and
// painted with no further code.
const ClassCase kClasses[] = {
    {L"LoomLayout", kLayout, nullptr},
    {L"linearLayout", kLayout, nullptr},
    {L"hbox", kLayout, L"linearLayout"},
    {L"vbox", kLayout, L"linearLayout"},
    {L"gridLayout", kLayout, nullptr},

    {L"imglist", kSkin, L"skinObjBase"},
    {L"imgCenter", kSkin, L"imglist"},
    {L"imgframe", kSkin, L"imglist"},
    {L"imgframe2", kSkin, L"imgframe"},
    {L"button", kSkin, L"skinObjBase"},
    {L"gradation", kSkin, L"skinObjBase"},
    {L"scrollbar", kSkin, L"imglist"},
    {L"colorrect", kSkin, L"skinObjBase"},
    {L"shape", kSkin, L"skinObjBase"},
    {L"group", kSkin, L"skinObjBase"},
    {L"skinloading", kSkin, L"skinObjBase"},
    {L"gif", kSkin, L"skinObjBase"},

    {L"window", kWindow, nullptr},
    {L"div", kWindow, L"window"},
    {L"text", kWindow, L"window"},
    {L"button", kWindow, L"window"},
    {L"img", kWindow, L"window"},
    {L"progress", kWindow, L"window"},
    {L"imgbtn", kWindow, L"button"},
    {L"hr", kWindow, L"window"},
    {L"check", kWindow, L"window"},
    {L"icon", kWindow, L"window"},
    {L"radio", kWindow, L"window"},
    {L"link", kWindow, L"window"},
    {L"group", kWindow, L"window"},
    {L"animateimg", kWindow, L"window"},
    {L"scrollview", kWindow, L"div"},
    {L"realwnd", kWindow, L"window"},
    {L"toggle", kWindow, L"window"},
    {L"caption", kWindow, L"window"},
    {L"tabctrl", kWindow, L"window"},
    {L"page", kWindow, L"window"},
    {L"activex", kWindow, L"window"},
    {L"flash", kWindow, L"activex"},
    {L"pane", kWindow, L"window"},
    {L"splitwnd", kWindow, L"window"},
    {L"splitcol", kWindow, L"splitwnd"},
    {L"splitrow", kWindow, L"splitwnd"},
    {L"sliderbar", kWindow, L"progress"},
    {L"treectrl", kWindow, L"scrollview"},
    {L"scrollbar", kWindow, L"window"},
    {L"header", kWindow, L"window"},
    {L"listctrl", kWindow, L"div"},
    {L"listbox", kWindow, L"scrollview"},
    {L"richedit", kWindow, L"div"},
    {L"edit", kWindow, L"richedit"},
    {L"hotkey", kWindow, L"window"},
    {L"combobox", kWindow, L"combobase"},
    {L"calendar", kWindow, L"window"},
    {L"spinButton", kWindow, L"window"},
    {L"listview", kWindow, L"div"},
    {L"comboview", kWindow, L"combobase"},
    {L"mclistview", kWindow, L"div"},
    {L"tileview", kWindow, L"div"},
    {L"treeview", kWindow, L"div"},
    {L"menubar", kWindow, L"window"},
    {L"calendarex", kWindow, L"window"},
    {L"dateTimePicker", kWindow, L"window"},
    {L"loading", kWindow, L"window"},
    {L"scrolltext", kWindow, L"text"},
    {L"gifplayer", kWindow, L"window"},

    {L"Linear", kInterpolator, L"interpolator_base"},
    {L"Accelerate", kInterpolator, L"interpolator_base"},
    {L"Decelerate", kInterpolator, L"interpolator_base"},
    {L"AccelerateDecelerate", kInterpolator, L"interpolator_base"},
    {L"Anticipate", kInterpolator, L"interpolator_base"},
    {L"AnticipateOvershoot", kInterpolator, L"interpolator_base"},
    {L"Bounce", kInterpolator, L"interpolator_base"},
    {L"Cycle", kInterpolator, L"interpolator_base"},
    {L"Overshoot", kInterpolator, L"interpolator_base"},
};

// Cuts each wide character down to one char, which keeps the text intact only for plain ASCII such
// as the tags in the table. It serves both the failure messages and the layout text.
std::string Narrow(const wchar_t* text) { return std::string(text, text + wcslen(text)); }

class EveryClassTest : public ControlTest {
protected:
    // Runs once for the suite, and the base class goes first because the application singleton is
    // used right after it. If the system skins do not load, the fatal check returns at once and
    // the extension controls are not registered.
    static void SetUpTestSuite() {
        ControlTest::SetUpTestSuite();
        SApplication* app = SApplication::GetSingletonPtr();
        ASSERT_TRUE(scroll_test::LoadSystemSkins(app)) << "loom-sys-resource.dll beside the test";
        // The program's own classes join the built-in ones the way the program installs them.
        RegisterExtControls(*app);
    }
};

TEST_F(EveryClassTest, EachTagCreatesItsOwnClass) {
    SApplication* app = SApplication::GetSingletonPtr();
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(Narrow(c.tag) + " kind " + std::to_string(c.kind));
        IObject* object = app->CreateObject(SObjectInfo(c.tag, c.kind));
        // A missing factory is fatal and ends the whole test at that row, since the object is used
        // below. The other checks only record a failure, so one run can report several wrong
        // classes.
        ASSERT_NE(object, nullptr) << "no factory";
        EXPECT_STREQ(object->GetClassTag(), c.tag);
        EXPECT_EQ(object->GetObjectKind(), c.kind);
        EXPECT_TRUE(object->IsClassName(c.tag));
        if (c.base) EXPECT_TRUE(object->IsClassName(c.base)) << "does not accept " << Narrow(c.base);
        // The reference count sits on a separate interface, so the object is asked for it at run
        // time. Release gives back the reference that CreateObject handed out.
        if (auto* counted = dynamic_cast<IObjRef*>(object)) counted->Release();
    }
}

// Goes through the layout loader instead of calling CreateObject, so the class must also work when
// named as an element and placed under a parent. Skins, layouts and interpolators have no element
// of this sort and are passed over.
TEST_F(EveryClassTest, EachWindowLaysOutAndPaintsInAContainer) {
    for (const ClassCase& c : kClasses) {
        if (c.kind != kWindow) continue;
        SCOPED_TRACE(Narrow(c.tag));
        // Each class gets a new container, so nothing from the window before it can affect its
        // layout or painting.
        window_test::TestContainer host(240, 160);
        // Negative right and bottom values count from the far edges. In a 240 by 160 container
        // this leaves 10 pixels on each side, which makes the window 220 wide and 140 high.
        const std::string xml = "<root><" + Narrow(c.tag) + " name=\"subject\" pos=\"10,10,-10,-10\"/></root>";
        Load(host, xml.c_str());
        SWindow* made = host.Root()->FindChildByName(L"subject");
        // The window is found by its name attribute, so a null here means that the loader made no
        // child for this tag.
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetClassTag(), c.tag);
        const RECT rect = made->GetWindowRect();
        EXPECT_EQ(rect.right - rect.left, 220);
        EXPECT_EQ(rect.bottom - rect.top, 140);
        // No picture is compared here. The step only requires that the class can paint itself in
        // this bare state, with no content or attributes beyond its name and position.
        host.PaintAll();
    }
}

}  // namespace
