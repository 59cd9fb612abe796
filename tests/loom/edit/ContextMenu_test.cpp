// The field's context menu: the system resources' edit menu, drawn owner-drawn, with the
// commands greyed by the field's state, carried out unless a subscriber took the command.
#include <platform/window_surface.h>

#include "edit_fixture.h"
#include "reference_image.h"

using namespace LOOM;

namespace edit_test {
namespace {

class ContextMenuTest : public EditTest {
protected:
    // Opens the field's menu with a right click, presses the keys inside it, and returns when
    // the menu has ended.
    void RunMenu(SRichEdit* field, std::vector<UINT> keys) {
        // The keys are handed over before the click, so that they are waiting when the menu opens
        // and takes the input. The list is captured by copy and does not depend on the parameter's
        // lifetime.
        Then([keys] {
            for (UINT vk : keys) PressKey(vk);
        });
        const RECT r = field->GetClientArea();
        RightClickAt(POINT{r.left + 20, (r.top + r.bottom) / 2});
        Pump();
    }
    // A failed ASSERT here ends only this helper, not the test that called it.
    static void EmptyTheClipboard() {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
};

TEST_F(ContextMenuTest, CommandsAreGreyedByTheFieldsState) {
    const UINT G = MF_GRAYED;
    const struct {
        const char* what;
        const wchar_t* field;
        const wchar_t* text;
        LONG selFrom, selTo;
        bool clipboard;
        // In the order of command ids 1 to 5, as FieldHost collects them. Its mask leaves either 0
        // or MF_GRAYED, so whole lists can be compared.
        std::vector<UINT> states;  // cut, copy, paste, delete, select all
    } cases[] = {
        {"empty, nothing to paste", L"quiet", L"", 0, 0, false, {G, G, G, G, G}},
        {"text without a selection", L"quiet", L"hello", 2, 2, true, {G, G, 0, G, 0}},
        {"a selection", L"quiet", L"hello", 1, 4, true, {0, 0, 0, 0, 0}},
        {"read-only with a selection", L"readonly", L"fixed", 1, 4, true, {G, 0, G, G, 0}},
    };
    for (const auto& c : cases) {
        SRichEdit* field = Field(c.field);
        field->SetWindowText(c.text);
        if (c.clipboard) SetClipboardText(L"clip");
        else EmptyTheClipboard();
        // Focus clicks into the field and so moves the caret; the selection has to be set after
        // it.
        Focus(field);
        SetSel(field, c.selFrom, c.selTo);
        // The counter runs on over all cases, so each one compares with its own starting value.
        const int opened = host_->menusOpened;
        RunMenu(field, {VK_ESCAPE});
        // Stops here if no menu came up, since menuStates would still hold the previous case's
        // list.
        ASSERT_EQ(host_->menusOpened, opened + 1) << c.what;
        EXPECT_EQ(host_->menuStates, c.states) << c.what;
        ASSERT_FALSE(menuCommands_.empty());
        // A menu closed with Escape still reports an event, with command 0.
        EXPECT_EQ(menuCommands_.back(), 0u) << c.what << ": dismissed";
        EXPECT_EQ(Text(field), c.text) << c.what;
        EXPECT_TRUE(field->IsFocused()) << c.what;
    }
}

TEST_F(ContextMenuTest, ChosenCommandsAreCarriedOut) {
    SRichEdit* field = Field(L"quiet");
    // Each row starts from "hello" with 1 to 4 selected, which is "ell". Paste puts "clip" in its
    // place: "hclipo", with the caret at 1 + 4 = 5. Delete leaves "ho" and the clipboard as it
    // was, while cut leaves the same text but puts "ell" on the clipboard.
    const struct {
        const char* what;
        int downs;  // the item: 1 cut ... 4 delete, 5 select all (after the separator)
        const wchar_t* text;
        const wchar_t* clipboard;
        CHARRANGE sel;
    } cases[] = {
        {"delete", 4, L"ho", L"clip", {1, 1}},
        {"copy", 2, L"hello", L"ell", {1, 4}},
        {"cut", 1, L"ho", L"ell", {1, 1}},
        {"paste", 3, L"hclipo", L"clip", {5, 5}},
        {"select all", 5, L"hello", L"clip", {0, 5}},
    };
    for (const auto& c : cases) {
        field->SetWindowText(L"hello");
        // Set anew for each case, because copy and cut leave "ell" behind.
        SetClipboardText(L"clip");
        Focus(field);
        SetSel(field, 1, 4);
        std::vector<UINT> keys(static_cast<size_t>(c.downs), VK_DOWN);
        keys.push_back(VK_RETURN);
        RunMenu(field, keys);
        ASSERT_FALSE(menuCommands_.empty());
        // The number of downs equals the command id: the first one lands on item 1 and the
        // separator is no stop, so five downs reach select all, id 5.
        EXPECT_EQ(menuCommands_.back(), static_cast<UINT>(c.downs)) << c.what;
        EXPECT_EQ(Text(field), c.text) << c.what;
        EXPECT_EQ(ClipboardText(), c.clipboard) << c.what;
        EXPECT_EQ(Sel(field).cpMin, c.sel.cpMin) << c.what;
        EXPECT_EQ(Sel(field).cpMax, c.sel.cpMax) << c.what;
    }
}

TEST_F(ContextMenuTest, ASubscriberThatHandlesTheCommandSuppressesIt) {
    SRichEdit* field = Field(L"quiet");
    UINT seen = 0;
    field->GetEventSet()->SubscribeEvent(EventREMenu::EventID, host_test::FunctionSlot([&](EventArgs* args) {
        seen = static_cast<EventREMenu*>(args)->uCmd_;
        // Returning true marks the command as handled, which keeps the field from running it.
        return true;
    }));
    field->SetWindowText(L"hello");
    Focus(field);
    // A bare caret at 2 tells the outcomes apart: select all, had it run, would give 0 to 5.
    SetSel(field, 2, 2);
    RunMenu(field, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_EQ(seen, 5u);
    EXPECT_EQ(Sel(field).cpMin, 2) << "select all did not run";
    EXPECT_EQ(Sel(field).cpMax, 2);

    // A subscriber of the window's context-menu event can keep the menu closed.
    const int opened = host_->menusOpened;
    field->GetEventSet()->SubscribeEvent(EventCtxMenu::EventID, host_test::FunctionSlot([](EventArgs* args) {
        static_cast<EventCtxMenu*>(args)->cancel_ = TRUE;
        return true;
    }));
    const RECT r = field->GetClientArea();
    // Clicked directly and not through RunMenu, which would also hand over keys for a menu that
    // must not open.
    RightClickAt(POINT{r.left + 20, (r.top + r.bottom) / 2});
    EXPECT_EQ(host_->menusOpened, opened);
}

TEST_F(ContextMenuTest, TheMenuIsDrawnOwnerDrawnWithItsGreyedCommands) {
    SRichEdit* field = Field(L"quiet");
    field->SetWindowText(L"hello");
    SetClipboardText(L"clip");
    Focus(field);
    // A caret without a selection greys cut, copy and delete but leaves paste and select all, so
    // the picture shows both kinds of item.
    SetSel(field, 5, 5);
    const RECT r = field->GetClientArea();
    POINT at{r.left + 20, (r.top + r.bottom) / 2};
    // RightClickAt converts its point itself, so `at` stays in client coordinates and only this
    // copy is converted, for WindowFromPoint.
    POINT screen = at;
    ClientToScreen(hwnd_, &screen);
    platform::WindowPixels pixels;
    bool copied = false;
    // Runs while the menu is open. The popup is looked up just right of and below the click,
    // painted, then copied; Escape comes last because it ends the menu and its window.
    Then([&] {
        HWND popup = WindowFromPoint(POINT{screen.x + 5, screen.y + 5});
        UpdateWindow(popup);
        copied = platform::CopyWindowSurface(popup, &pixels);
        PressKey(VK_ESCAPE);
    });
    RightClickAt(at);
    Pump();
    ASSERT_TRUE(copied);
    loom_test::CompareWithReference(pixels.pixels.data(), pixels.width, pixels.height,
                                    std::string(HARLUNE_HOST_REFERENCE_DIR "/edit_context_menu.png"));
}

}  // namespace
}  // namespace edit_test
