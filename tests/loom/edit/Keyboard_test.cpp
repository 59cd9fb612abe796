// Editing a field from the keyboard: typing, deleting, moving and selecting with the arrows,
// Home and End, word moves, undo, and the keys a field leaves to its host.
#include "edit_fixture.h"

using namespace LOOM;

namespace edit_test {
namespace {

class KeyboardTest : public EditTest {};

// One key press with its modifiers, in the order in which Press takes them.
struct Stroke {
    UINT vk;
    bool ctrl;
    bool shift;
};

TEST_F(KeyboardTest, KeysEditAndSelectAsAPersonExpects) {
    SRichEdit* field = Field(L"plain");
    Focus(field);
    // A row sets `start` with the caret at `caret`, presses `keys`, then types `typed`; `text` and
    // `sel` are what must be left. For example, caret 1 in "hello" and two Shift+Right select
    // "el", and the typed E replaces it: "hElo", caret at 2. In "one two three" the words start at
    // 0, 4 and 8, so two Ctrl+Left from the end at 13 stop at 8 and then at 4.
    const struct Case {
        const char* what;
        const wchar_t* start;
        LONG caret;
        std::vector<Stroke> keys;
        const wchar_t* typed;
        const wchar_t* text;
        CHARRANGE sel;
    } cases[] = {
        {"typing inserts at the caret", L"held", 2, {}, L"xy", L"hexyld", {4, 4}},
        {"backspace takes the character before", L"hello", 3, {{VK_BACK, false, false}}, L"", L"helo", {2, 2}},
        {"delete takes the character after", L"hello", 3, {{VK_DELETE, false, false}}, L"", L"helo", {3, 3}},
        {"backspace at the start does nothing", L"hello", 0, {{VK_BACK, false, false}}, L"", L"hello", {0, 0}},
        {"delete at the end does nothing", L"hello", 5, {{VK_DELETE, false, false}}, L"", L"hello", {5, 5}},
        {"left and right move one character", L"hello", 2, {{VK_RIGHT, false, false}, {VK_RIGHT, false, false}, {VK_LEFT, false, false}}, L"", L"hello", {3, 3}},
        {"shift extends the selection", L"hello", 1, {{VK_RIGHT, false, true}, {VK_RIGHT, false, true}}, L"", L"hello", {1, 3}},
        {"typing replaces the selection", L"hello", 1, {{VK_RIGHT, false, true}, {VK_RIGHT, false, true}}, L"E", L"hElo", {2, 2}},
        {"left collapses a selection to its start", L"hello", 1, {{VK_RIGHT, false, true}, {VK_RIGHT, false, true}, {VK_LEFT, false, false}}, L"", L"hello", {1, 1}},
        {"home and end", L"hello", 2, {{VK_END, false, false}}, L"!", L"hello!", {6, 6}},
        {"shift+home selects to the start", L"hello", 3, {{VK_HOME, false, true}}, L"", L"hello", {0, 3}},
        {"ctrl+right goes to the next word", L"one two three", 0, {{VK_RIGHT, true, false}}, L"", L"one two three", {4, 4}},
        {"ctrl+left goes to the word start", L"one two three", 13, {{VK_LEFT, true, false}, {VK_LEFT, true, false}}, L"", L"one two three", {4, 4}},
        {"ctrl+shift+right selects a word", L"one two three", 4, {{VK_RIGHT, true, true}}, L"", L"one two three", {4, 8}},
        {"ctrl+delete takes the rest of the word", L"one two three", 4, {{VK_DELETE, true, false}}, L"", L"one three", {4, 4}},
        {"ctrl+a selects everything", L"one two", 3, {{'A', true, false}}, L"", L"one two", {0, 7}},
        {"ctrl+z takes back the last typing", L"ab", 2, {}, L"cd", L"abcd", {4, 4}},
    };
    for (const Case& c : cases) {
        field->SetWindowText(c.start);
        SetSel(field, c.caret, c.caret);
        for (const Stroke& k : c.keys) Press(k.vk, k.ctrl, k.shift);
        // An empty string injects nothing, so rows about keys alone pass through here unchanged.
        Type(c.typed);
        EXPECT_EQ(Text(field), c.text) << c.what;
        const CHARRANGE sel = Sel(field);
        EXPECT_EQ(sel.cpMin, c.sel.cpMin) << c.what;
        EXPECT_EQ(sel.cpMax, c.sel.cpMax) << c.what;
    }
    // Undo takes back the typed run, redo brings it back.
    Press('Z', true);
    // Relies on the ctrl+z row being the last of the table: it leaves "abcd" with "cd" as the
    // newest typing, and a single undo must remove both letters. A row added after it would change
    // what is undone here.
    EXPECT_EQ(Text(field), L"ab");
    Press('Y', true);
    EXPECT_EQ(Text(field), L"abcd");
}

TEST_F(KeyboardTest, ReturnAndTabGoToTheHostUnlessTheFieldWantsThem) {
    SRichEdit* plain = Field(L"plain");
    SRichEdit* multi = Field(L"multi");
    SRichEdit* tabs = Field(L"tabs");

    Focus(plain);
    Type(L"ab");
    EXPECT_EQ(Text(plain), L"ab");
    // Return in a single line field is the host's: the key goes on unhandled.
    EXPECT_EQ(plain->SendSwndMessage(WM_KEYDOWN, VK_RETURN, 0), 0);
    // Starts as TRUE, so that the FALSE checked below can only have been written by the call.
    BOOL handled = TRUE;
    plain->SendSwndMessage(WM_KEYDOWN, VK_RETURN, 0, &handled);
    EXPECT_FALSE(handled);
    // The same key once more, this time as real input that travels through the host window.
    Press(VK_RETURN);
    EXPECT_EQ(Text(plain), L"ab") << "no line break in a single line field";

    Focus(multi);
    Type(L"one");
    Press(VK_RETURN);
    Type(L"two");
    // The field gives its line break back as CR LF, although a single key made it.
    EXPECT_EQ(Text(multi), L"one\r\ntwo") << "a multi-line field that wants Return takes it";

    // Tab moves the focus on; Ctrl+Tab types a tab; a field that wants Tab keeps it.
    Focus(plain);
    Press(VK_TAB);
    EXPECT_FALSE(plain->IsFocused()) << "Tab moves the focus";
    Focus(plain);
    // The click in Focus moved the caret to the left edge; without this the tab would not land
    // behind "ab".
    SetSel(plain, 2, 2);
    Press(VK_TAB, true);
    EXPECT_EQ(Text(plain), L"ab\t");
    EXPECT_TRUE(plain->IsFocused());
    Focus(tabs);
    Press(VK_TAB);
    EXPECT_TRUE(tabs->IsFocused());
    EXPECT_EQ(Text(tabs), L"\t");
}

TEST_F(KeyboardTest, KeyDownSubscribersCanKeepAKeyFromTheText) {
    SRichEdit* field = Field(L"plain");
    std::vector<UINT> seen;
    field->GetEventSet()->SubscribeEvent(EventKeyDown::EventID, host_test::FunctionSlot([&](EventArgs* args) {
        auto* key = static_cast<EventKeyDown*>(args);
        seen.push_back(key->nChar_);
        // The cancel flag is what holds the key back, not the return value: the handler returns
        // true for VK_RIGHT as well, and that key still moves the caret to 1.
        if (key->nChar_ == VK_DELETE) key->bCancel_ = 1;
        return true;
    }));
    Focus(field);
    field->SetWindowText(L"abc");
    // With the caret before "a", a Delete that got through would leave "bc".
    SetSel(field, 0, 0);
    Press(VK_DELETE);
    EXPECT_EQ(Text(field), L"abc") << "the cancelled key did not reach the text";
    Press(VK_RIGHT);
    EXPECT_EQ(Sel(field).cpMin, 1);
    // One event for each of the two presses; releasing a key and the click in Focus add none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], static_cast<UINT>(VK_DELETE));
}

TEST_F(KeyboardTest, NumberFieldsKeepDigitsAndSignsTypedButNotPasted) {
    SRichEdit* number = Field(L"number");
    Focus(number);
    Type(L"12a-3.,x 4");
    // The letters a and x and the space are dropped; digits, minus, point and comma stay, in the
    // order typed.
    EXPECT_EQ(Text(number), L"12-3.,4");
    SetClipboardText(L"abc");
    // The caret still stands behind the typed text, so the pasted letters are appended.
    Press('V', true);
    EXPECT_EQ(Text(number), L"12-3.,4abc") << "the filter is for typing only";
}

}  // namespace
}  // namespace edit_test
