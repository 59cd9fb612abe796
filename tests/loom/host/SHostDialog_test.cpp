// Modal dialogs and message boxes: the codes DoModal returns in each way a dialog can end,
// the owner's state, and message boxes with and without the skinned template.
#include <platform/user_hooks.h>

#include <functional>

#include "SMessageBoxImpl.h"
#include "SXml.h"
#include "host_fixture.h"

using namespace LOOM;

namespace host_test {
namespace {

// Each test enters DoModal or MessageBox, which blocks in a modal loop, and steers it from inside
// through two callbacks. onInit runs while the dialog initialises and mostly posts kStep; the loop
// later delivers that message to onStep, which ends, clicks or destroys the dialog. The test then
// checks the returned code and often the owner's state. The message-box hook, the recorded calls
// and the box template outlive a single box, so the fixture puts them back around each test.
constexpr UINT kStep = WM_APP + 1;

// A dialog whose test runs steps inside its modal loop.
template <class Base>
class Scripted : public Base {
public:
    using Base::Base;
    std::function<void(Scripted&)> onInit;
    std::function<void(Scripted&)> onStep;
    int shows = 0;

protected:
    // Only kStep is consumed here; everything else goes on to Base, so the dialog under test
    // behaves as it would without the callbacks.
    BOOL ProcessDialogMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override {
        // WM_SHOWWINDOW also arrives when a window is hidden, with wParam zero, so only real
        // showings are counted.
        if (uMsg == WM_SHOWWINDOW && wParam) ++shows;
        if (uMsg == kStep) {
            if (onStep) onStep(*this);
            lResult = 0;
            return TRUE;
        }
        const BOOL handled = Base::ProcessDialogMessage(uMsg, wParam, lParam, lResult);
        // Base handles WM_INITDIALOG first, so onInit works on a dialog whose own initialisation
        // is done. Its result is saved beforehand and returned unchanged, whatever onInit does.
        if (uMsg == WM_INITDIALOG && onInit) onInit(*this);
        return handled;
    }
};

using ScriptedDialog = Scripted<SHostDialog>;
using ScriptedBox = Scripted<SMessageBoxImpl>;

// Posted, not sent: the call returns at once, initialisation finishes, and the step runs only when
// the modal loop takes it off the queue.
void Step(SHostWnd& dialog) { PostMessageW(dialog.GetHwnd(), kStep, 0, 0); }

class DialogTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        owner_ = CreateWindowExW(0, L"LOOMHOST", L"owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        platform::user::setMessageBoxHook(nullptr);
        // Tests compare the number of recorded calls with exact values, so each has to start from
        // an empty record.
        platform::user::clearMessageBoxCalls();
    }
    void TearDown() override {
        DestroyWindow(owner_);
        platform::user::setMessageBoxHook(nullptr);
        // An empty node takes away the template a test installed; otherwise a later test that
        // expects the system's box would get a skinned one.
        SMessageBoxImpl::SetMsgTemplate(pugi::xml_node());
        HostTest::TearDown();
    }
    // Must be called before the box is shown. A failed ASSERT here leaves only this helper, not
    // the test that called it.
    static void UseTemplate(const wchar_t* layout) {
        SXmlDoc doc;
        ASSERT_TRUE(App()->LoadXmlResource(doc, layout, L"LAYOUT"));
        ASSERT_TRUE(SMessageBoxImpl::SetMsgTemplate(XmlChild(doc, L"LOOM")));
    }
    HWND owner_ = nullptr;
};

TEST_F(DialogTest, OnlyTheFirstEndCounts) {
    ScriptedDialog dialog(L"LAYOUT:host_dialog");
    dialog.onInit = [](ScriptedDialog& d) { Step(d); };
    dialog.onStep = [this](ScriptedDialog& d) {
        EXPECT_FALSE(IsWindowEnabled(owner_)) << "the owner is disabled while the dialog runs";
        // Both calls happen in one handler, before control is back in the loop: 5 is kept as the
        // result and the later 6 is ignored.
        d.EndDialog(5);
        d.EndDialog(6);
    };
    EXPECT_EQ(dialog.DoModal(owner_), 5);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(dialog.GetHwnd(), nullptr) << "the window is destroyed";
    EXPECT_EQ(dialog.DoModal(owner_), 5) << "an ended dialog runs once";
}

// EndDialog comes while WM_INITDIALOG is still being handled. DoModal must then skip showing the
// window, so shows stays 0, yet still return IDOK and leave the owner enabled.
TEST_F(DialogTest, EndedDuringSetUpNeverShows) {
    ScriptedDialog dialog(L"LAYOUT:host_dialog");
    dialog.onInit = [](ScriptedDialog& d) { d.EndDialog(IDOK); };
    EXPECT_EQ(dialog.DoModal(owner_), IDOK);
    EXPECT_EQ(dialog.shows, 0);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogTest, ButtonsKeysAndCloseEndTheDialog) {
    struct Case {
        const wchar_t* layout;
        std::function<void(ScriptedDialog&)> act;
        int result;
    } cases[] = {
        {L"LAYOUT:host_dialog",
         [](ScriptedDialog& d) {
             POINT pt{40, 160};
             // Injected mouse input is given in screen coordinates, so the client point has to be
             // converted first. Press and release at the same point make up the click.
             ClientToScreen(d.GetHwnd(), &pt);
             platform::user::injectMouseMove(pt.x, pt.y);
             platform::user::injectMouseButton(VK_LBUTTON, true, pt.x, pt.y);
             platform::user::injectMouseButton(VK_LBUTTON, false, pt.x, pt.y);
         },
         IDOK},
        {L"LAYOUT:host_dialog", [](ScriptedDialog& d) { PostMessageW(d.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0); }, IDCANCEL},
        {L"LAYOUT:host_dialog", [](ScriptedDialog& d) { PostMessageW(d.GetHwnd(), WM_KEYDOWN, VK_RETURN, 0); }, IDOK},
        {L"LAYOUT:host_dialog", [](ScriptedDialog& d) { PostMessageW(d.GetHwnd(), WM_CLOSE, 0, 0); }, IDCANCEL},
        // Without a window of id 2 Escape does nothing; the close that follows ends it.
        {L"LAYOUT:host_dialog_noids",
         [](ScriptedDialog& d) {
             PostMessageW(d.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
             // Posted messages keep their order, so the Escape is dealt with before the close.
             PostMessageW(d.GetHwnd(), WM_CLOSE, 0, 0);
         },
         IDCANCEL},
    };
    for (auto& c : cases) {
        // An ended dialog does not run a second time, so each case needs a new one.
        ScriptedDialog dialog(c.layout);
        dialog.onInit = [](ScriptedDialog& d) { Step(d); };
        dialog.onStep = c.act;
        EXPECT_EQ(dialog.DoModal(owner_), c.result) << static_cast<const void*>(&c);
    }
}

// No EndDialog takes place, so DoModal reports kNotEnded. The quit must also outlast the modal
// loop: Pump, run afterwards, still has to receive code 3.
TEST_F(DialogTest, QuitWhileModalEndsBothLoops) {
    ScriptedDialog dialog(L"LAYOUT:host_dialog");
    dialog.onInit = [](ScriptedDialog& d) { Step(d); };
    dialog.onStep = [](ScriptedDialog&) { PostQuitMessage(3); };
    EXPECT_EQ(dialog.DoModal(owner_), SHostDialog::kNotEnded);
    EXPECT_EQ(Pump(), 3) << "the application's loop quits as well";
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

// The window goes away without a result being set. The loop has to notice that and report
// IDCANCEL, and the owner must be enabled again all the same.
TEST_F(DialogTest, DialogDestroyedByItsOwnHandlerDoesNotHang) {
    ScriptedDialog dialog(L"LAYOUT:host_dialog");
    dialog.onInit = [](ScriptedDialog& d) { Step(d); };
    dialog.onStep = [](ScriptedDialog& d) { d.DestroyWindow(); };
    EXPECT_EQ(dialog.DoModal(owner_), IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogTest, MessageBoxWithoutTemplateIsTheSystems) {
    // The hook answers in place of a real system box, which would wait for a user.
    platform::user::setMessageBoxHook([](const platform::user::MessageBoxCall&) { return IDNO; });
    EXPECT_EQ(ShowMessageBox(owner_, L"Log out?", L"Brimsel", MB_YESNO), IDNO);
    auto calls = platform::user::messageBoxCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, L"Log out?");
    EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_YESNO));
}

TEST_F(DialogTest, TemplateWithoutItsSizesIsRefused) {
    SXmlDoc doc;
    ASSERT_TRUE(App()->LoadXmlResource(doc, L"host_dialog", L"LAYOUT"));
    // The layout loads as valid XML, so the refusal comes from SetMsgTemplate itself, and a
    // refused template must not count as installed.
    EXPECT_FALSE(SMessageBoxImpl::SetMsgTemplate(XmlChild(doc, L"LOOM")));
    EXPECT_FALSE(SMessageBoxImpl::HasMsgTemplate());
}

TEST_F(DialogTest, SkinnedMessageBoxShowsItsButtonsAndAnswers) {
    UseTemplate(L"msgbox_template");
    ScriptedBox box;
    box.onInit = [](ScriptedBox& b) { Step(b); };
    box.onStep = [](ScriptedBox& b) {
        // MB_YESNO has two buttons, so page2 is the visible page and page1 stays hidden; its
        // buttons take the ids IDYES and IDNO in that order.
        SWindow* page = b.FindChildByName(L"page2");
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsVisible(TRUE));
        EXPECT_FALSE(b.FindChildByName(L"page1")->IsVisible(TRUE));
        SWindow* first = page->FindChildByName(L"button1st");
        SWindow* second = page->FindChildByName(L"button2nd");
        EXPECT_EQ(first->GetID(), IDYES);
        EXPECT_EQ(second->GetID(), IDNO);
        EXPECT_STREQ(first->GetWindowText(), L"Yes please");
        EXPECT_STREQ(second->GetWindowText(), L"No");
        EXPECT_STREQ(b.FindChildByName(L"msgtitle")->GetWindowText(), L"prompt") << "a null caption";
        EXPECT_STREQ(b.FindChildByName(L"msgtext")->GetWindowText(), L"Disconnect and log out?");
        EXPECT_TRUE(b.FindChildByName(L"msgicon")->IsVisible(TRUE));
        // Carries out any pending paint now, so that the cache is up to date when it is compared
        // with the picture.
        UpdateWindow(b.GetHwnd());
        ExpectCacheLooksLike(b, "msgbox_yesno.png");
        // Firing the second button's command ends the box with that button's id, IDNO.
        second->FireCommand();
    };
    EXPECT_EQ(box.MessageBox(owner_, L"Disconnect and log out?", nullptr, MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_TRUE(platform::user::messageBoxCalls().empty()) << "the system's box was not used";
}

TEST_F(DialogTest, EnterInAMessageBoxClicksItsDefaultButton) {
    UseTemplate(L"msgbox_template");
    const struct {
        UINT type;
        INT_PTR answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},  // no button of id 1 in the row
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},  // a position the row lacks falls back to the first
    };
    for (const auto& c : cases) {
        ScriptedBox box;
        // The key can be posted during initialisation, because it waits in the queue until the
        // modal loop runs. With MB_YESNO and MB_DEFBUTTON2 it picks the second of Yes and No,
        // giving IDNO; MB_DEFBUTTON3 has no third button to pick and gives IDYES.
        box.onInit = [](ScriptedBox& b) { PostMessageW(b.GetHwnd(), WM_KEYDOWN, VK_RETURN, 0); };
        EXPECT_EQ(box.MessageBox(owner_, L"Disconnect and log out?", L"Brimsel", c.type), c.answer) << std::hex << c.type;
    }
    EXPECT_TRUE(platform::user::messageBoxCalls().empty());
}

// Ctrl+C copies the box as the system's box does: its caption and its text between rules, lines
// ending in CR LF, so that an address shown in it can be pasted elsewhere.
TEST_F(DialogTest, CtrlCInAMessageBoxCopiesItsCaptionAndText) {
    UseTemplate(L"msgbox_template");
    ScriptedBox box;
    box.onInit = [](ScriptedBox& b) { Step(b); };
    box.onStep = [](ScriptedBox& b) {
        // Typed as a user types it, once the box is up: the keys come in as input to it, and
        // Enter, after them, ends it.
        platform::user::injectActivation(b.GetHwnd(), true);
        // Keyboard input goes to the window with the focus, so the box must have it before the
        // keys are injected.
        SetFocus(b.GetHwnd());
        // Control goes down before C and comes up after it, so that C is pressed while Control is
        // held.
        for (UINT key : {UINT(VK_CONTROL), UINT('C')}) platform::user::injectKey(key, true);
        for (UINT key : {UINT('C'), UINT(VK_CONTROL)}) platform::user::injectKey(key, false);
        platform::user::injectKey(VK_RETURN, true);
        platform::user::injectKey(VK_RETURN, false);
    };
    EXPECT_EQ(box.MessageBox(owner_, L"Open it yourself:\n\nhttps://www.brimsel.test/pricing", L"Brimsel", MB_OK), IDOK);
    std::wstring copied;
    ASSERT_TRUE(OpenClipboard(nullptr));
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        // The clipboard owns this memory: the text is copied out while it is locked, and the
        // handle is not freed here.
        copied = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    // Each line feed in the message becomes CR LF, so the blank line written as two line feeds is
    // expected as two CR LF pairs.
    EXPECT_EQ(copied, L"---------------------------\r\nBrimsel\r\n---------------------------\r\n"
                      L"Open it yourself:\r\n\r\nhttps://www.brimsel.test/pricing\r\n---------------------------\r\n");
}

TEST_F(DialogTest, BoxesTheTemplateCannotShowGoToTheSystem) {
    platform::user::setMessageBoxHook([](const platform::user::MessageBoxCall&) { return IDCONTINUE; });
    UseTemplate(L"msgbox_template");
    EXPECT_EQ(ShowMessageBox(owner_, L"Retry?", L"Brimsel", MB_CANCELTRYCONTINUE), IDCONTINUE)
        << "a type beyond the template's buttons";
    // UseTemplate expects this template to be accepted, so what it lacks only matters once a box
    // is shown, and that box then falls back to the system's.
    UseTemplate(L"msgbox_broken");
    platform::user::setMessageBoxHook([](const platform::user::MessageBoxCall&) { return IDOK; });
    EXPECT_EQ(ShowMessageBox(owner_, L"Hello", L"Brimsel", MB_OK), IDOK) << "a template without its buttons";
    // Replacing the hook does not clear the record, so both fallbacks are counted.
    EXPECT_EQ(platform::user::messageBoxCalls().size(), 2u);
}

}  // namespace
}  // namespace host_test
