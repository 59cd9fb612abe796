// Keyboard focus in a host: Tab and Shift+Tab in pre-order with wrap-around, radio groups
// entered at their checked member and left as a whole, arrows inside a group, windows that
// keep Tab, and accelerators.
#include <platform/user_hooks.h>

#include "CFocusManager.h"
#include "host_fixture.h"

using namespace LOOM;

namespace host_test {
namespace {

// A radio-style window: it groups with its siblings, and the group's checked member stands for it.
class TestRadio : public SWindow {
public:
    BOOL GroupsSiblings() override { return TRUE; }
    // Walks the parent's children from the first and returns the first checked group member, or
    // null if none is checked. Siblings outside the group, such as b, are passed over. The window
    // must have a parent.
    SWindow* GetCheckedSibling() override {
        for (SWindow* w = GetParent()->GetRelative(GSW_FIRSTCHILD); w; w = w->GetRelative(GSW_NEXTSIBLING)) {
            if (w->GroupsSiblings() && w->IsChecked()) return w;
        }
        return nullptr;
    }
};

// A window that keeps some keys for itself and counts the key-downs it gets.
class KeyWindow : public SWindow {
public:
    // DLGC_ flags for the keys the window wants to receive itself; 0 leaves Tab to navigation.
    UINT wanted = 0;
    int keyDowns = 0;
    UINT GetWantedKeys() override { return wanted; }

protected:
    // A key-down is counted and marked handled without reaching the base class; other messages
    // take the normal path.
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == WM_KEYDOWN) {
            ++keyDowns;
            SetMsgHandled(TRUE);
            return TRUE;
        }
        return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    }
};

// The value given at construction is the answer to each call: TRUE ends the search for a target,
// FALSE lets the next one be asked.
class Target : public IAcceleratorTarget {
public:
    explicit Target(BOOL handles) : handles_(handles) {}
    BOOL HandleAccelerator(CAccelerator&) override {
        ++calls;
        return handles_;
    }
    int calls = 0;

private:
    BOOL handles_;
};

class FocusTest : public HostTest {
protected:
    // In pre-order the tree is a, panel with b, r1, r2 and r3, then c, hidden and disabled. The
    // panel itself takes no focus, so the Tab stops are a, b, the radio group and c.
    void SetUp() override {
        HostTest::SetUp();
        hwnd_ = host_.Create(nullptr, 0x02010000, 0, 100, 100, 300, 300);
        ASSERT_NE(hwnd_, nullptr);
        a_ = Add(&host_, new SWindow(), L"a", TRUE);
        SWindow* panel = Add(&host_, new SWindow(), L"panel", FALSE);
        b_ = Add(panel, new SWindow(), L"b", TRUE);
        r1_ = Add(panel, new TestRadio(), L"r1", TRUE);
        r2_ = Add(panel, new TestRadio(), L"r2", TRUE);
        r3_ = Add(panel, new TestRadio(), L"r3", TRUE);
        c_ = Add(&host_, new SWindow(), L"c", TRUE);
        // These two are focusable but cannot take the focus. Standing after c, they must be
        // skipped both when Tab wraps to a and when Shift+Tab starts from the end.
        Add(&host_, new SWindow(), L"hidden", TRUE)->SetVisible(FALSE);
        Add(&host_, new SWindow(), L"disabled", TRUE)->SetEnabled(FALSE);
        // The middle member is checked, so entering the group at its checked member differs from
        // entering at its first or last one.
        r2_->SetCheck(TRUE);
        ShowWindow(hwnd_, SW_SHOW);
        // Injected keys go to the foreground window; the pump lets the activation finish before a
        // test sends any.
        SetForegroundWindow(hwnd_);
        Pump();
    }
    void TearDown() override {
        host_.DestroyWindow();
        HostTest::TearDown();
    }

    // The child is returned so that a call can be chained onto it, as SetUp does for the hidden
    // and disabled windows.
    static SWindow* Add(SWindow* parent, SWindow* child, const wchar_t* name, BOOL focusable) {
        parent->InsertChild(child);
        child->ApplyAttribute(L"name", name, TRUE);
        if (focusable) child->ApplyAttribute(L"focusable", L"1", TRUE);
        return child;
    }

    RecordingHost host_{nullptr};
    HWND hwnd_ = nullptr;
    SWindow *a_ = nullptr, *b_ = nullptr, *r1_ = nullptr, *r2_ = nullptr, *r3_ = nullptr, *c_ = nullptr;
};

// With no focus, the first Tab lands on a. The group counts as one stop: from b the focus goes to
// r2, and from r2 straight to c without visiting r3.
TEST_F(FocusTest, TabWalksPreOrderAndWraps) {
    ASSERT_EQ(host_.GetFocusSwnd(), 0u);
    SWindow* expected[] = {a_, b_, r2_, c_, a_};
    for (SWindow* w : expected) {
        Key(VK_TAB);
        EXPECT_EQ(host_.GetFocusSwnd(), w->GetHandle()) << "expected " << static_cast<const void*>(w);
    }
    // Backwards: from a wraps to the last focusable, enters the group at its checked member,
    // and leaves it as a whole.
    SWindow* back[] = {c_, r2_, b_, a_};
    for (SWindow* w : back) {
        Key(VK_TAB, true);
        EXPECT_EQ(host_.GetFocusSwnd(), w->GetHandle());
    }
    EXPECT_EQ(host_.GetFocusManager().GetLastReason(), CFocusManager::kReasonNavigation);
}

// With no focus the backward search begins at the end of the tree, and c is the last window there
// that can take it.
TEST_F(FocusTest, ShiftTabWithoutFocusStartsAtTheEnd) {
    Key(VK_TAB, true);
    EXPECT_EQ(host_.GetFocusSwnd(), c_->GetHandle());
}

// Arrows go by sibling order, not by the check: r2 to r3, then round to r1, and Left from r1 wraps
// back to r3.
TEST_F(FocusTest, ArrowsMoveInsideTheGroupWithWrap) {
    host_.SetSwndFocus(r2_->GetHandle());
    Key(VK_RIGHT);
    EXPECT_EQ(host_.GetFocusSwnd(), r3_->GetHandle());
    Key(VK_RIGHT);
    EXPECT_EQ(host_.GetFocusSwnd(), r1_->GetHandle()) << "wraps past the non-member b";
    Key(VK_LEFT);
    EXPECT_EQ(host_.GetFocusSwnd(), r3_->GetHandle());
}

// The focus manager asks the focused window through GetWantedKeys before it uses Tab. With
// DLGC_WANTTAB the key arrives as an ordinary key-down and the focus stays.
TEST_F(FocusTest, WindowThatKeepsTabGetsIt) {
    auto* keeper = new KeyWindow();
    Add(&host_, keeper, L"keeper", TRUE);
    keeper->wanted = DLGC_WANTTAB;
    host_.SetSwndFocus(keeper->GetHandle());
    Key(VK_TAB);
    EXPECT_EQ(host_.GetFocusSwnd(), keeper->GetHandle());
    EXPECT_EQ(keeper->keyDowns, 1);
    // Ctrl+Tab never navigates.
    keeper->wanted = 0;
    // The window no longer asks for Tab, so only the held Ctrl can keep the focus in place. Ctrl
    // has to stay down until Key has delivered the Tab.
    platform::user::injectKey(VK_CONTROL, true);
    Key(VK_TAB);
    platform::user::injectKey(VK_CONTROL, false);
    Pump();
    EXPECT_EQ(host_.GetFocusSwnd(), keeper->GetHandle());
}

// The search for a next stop must end even when no window qualifies. Handle 0 means that nothing
// has the focus.
TEST_F(FocusTest, NothingFocusableLeavesTheFocus) {
    RecordingHost empty(nullptr);
    HWND hwnd = empty.Create(nullptr, 0x02010000, 0, 0, 0, 100, 100);
    Add(&empty, new SWindow(), L"plain", FALSE);
    empty.GetFocusManager().StepFocus(FALSE);
    EXPECT_EQ(empty.GetFocusSwnd(), 0u);
    DestroyWindow(hwnd);
}

// Deactivation saves the focused window and clears the focus; activation gives it back.
TEST_F(FocusTest, FocusIsSavedWhileInactive) {
    host_.SetSwndFocus(b_->GetHandle());
    host_.DoFrameEvent(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(host_.GetFocusSwnd(), 0u);
    host_.DoFrameEvent(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(host_.GetFocusSwnd(), b_->GetHandle());

    // Saved with nothing focused: the restore focuses nothing and forgets the save.
    host_.SetSwndFocus(0);
    host_.GetFocusManager().SaveFocus();
    host_.GetFocusManager().RestoreSavedFocus();
    EXPECT_EQ(host_.GetFocusSwnd(), 0u);
    EXPECT_EQ(host_.GetFocusManager().GetSavedHwnd(), 0u);
}

// Both targets here would accept the key, so the counts show the order: the later registration is
// asked first, and its TRUE keeps the older one from being called.
TEST_F(FocusTest, AcceleratorsAskTheNewestTargetFirst) {
    Target older(TRUE), newer(TRUE), declining(FALSE);
    const CAccelerator ctrlS('S', TRUE, FALSE, FALSE);
    IAcceleratorMgr* mgr = host_.GetAcceleratorMgr();
    mgr->AddAccelerator(ctrlS, &older);
    mgr->AddAccelerator(ctrlS, &newer);
    platform::user::injectKey(VK_CONTROL, true);
    Key('S');
    platform::user::injectKey(VK_CONTROL, false);
    Pump();
    EXPECT_EQ(newer.calls, 1);
    EXPECT_EQ(older.calls, 0);

    // A declining target passes the key on; a removed one is not asked.
    mgr->AddAccelerator(ctrlS, &declining);
    EXPECT_TRUE(mgr->RemoveAccelerator(ctrlS, &newer));
    EXPECT_FALSE(mgr->RemoveAccelerator(ctrlS, &newer));
    // The declining target is now the newest and is asked first. Its FALSE passes the key to the
    // older one, whose TRUE becomes the result; each is called once.
    EXPECT_TRUE(host_.GetFocusManager().DispatchAccelerator(ctrlS));
    EXPECT_EQ(declining.calls, 1);
    EXPECT_EQ(older.calls, 1);
    // The targets are locals and the manager belongs to the host, which outlives them, so they are
    // removed before the test ends. With none left, the dispatch reports FALSE.
    mgr->RemoveTarget(&older);
    mgr->RemoveTarget(&declining);
    EXPECT_FALSE(host_.GetFocusManager().DispatchAccelerator(ctrlS));
}

// Accelerators are registered with upper-case letters, so the character 'x' has to become 'X'
// before the lookup.
TEST_F(FocusTest, AltCharacterReachesAcceleratorsUpperCased) {
    Target altX(TRUE), altS(TRUE);
    host_.GetAcceleratorMgr()->AddAccelerator(CAccelerator('X', FALSE, TRUE, FALSE), &altX);
    host_.GetAcceleratorMgr()->AddAccelerator(CAccelerator('S', FALSE, TRUE, FALSE), &altS);
    platform::user::injectKey(VK_MENU, true);
    Pump();
    host_.DoFrameEvent(WM_SYSCHAR, 'x', 0);
    // Key messages carry virtual keys: VK_F4 (0x73, 's') is not a letter.
    host_.DoFrameEvent(WM_SYSKEYUP, VK_F4, 0);
    platform::user::injectKey(VK_MENU, false);
    Pump();
    EXPECT_EQ(altX.calls, 1);
    // Upper-casing the key message's 0x73 as if it were a character would give 'S' and call this
    // target.
    EXPECT_EQ(altS.calls, 0);
    host_.GetAcceleratorMgr()->RemoveTarget(&altX);
    host_.GetAcceleratorMgr()->RemoveTarget(&altS);
}

}  // namespace
}  // namespace host_test
