// Cut, copy and paste between fields through the clipboard, by key and by message.
#include "edit_fixture.h"

using namespace LOOM;

namespace edit_test {
namespace {

class ClipboardTest : public EditTest {};

// Takes one text through select, copy, cut and paste across two fields, each step building on the
// clipboard and caret left by the one before. The accented, Chinese and emoji characters check
// that nothing is lost on the way; the emoji takes two UTF-16 units.
TEST_F(ClipboardTest, CopyCutAndPasteByKeys) {
    SRichEdit* plain = Field(L"plain");
    SRichEdit* quiet = Field(L"quiet");
    plain->SetWindowText(L"copy \u00e9t\u00e9 \u4e2d\u6587 \U0001F600");
    Focus(plain);
    Press('A', true);
    Press('C', true);
    EXPECT_EQ(ClipboardText(), L"copy \u00e9t\u00e9 \u4e2d\u6587 \U0001F600");
    EXPECT_EQ(Text(plain), L"copy \u00e9t\u00e9 \u4e2d\u6587 \U0001F600") << "copying keeps the text";

    SetSel(plain, 0, 5);
    Press('X', true);
    EXPECT_EQ(ClipboardText(), L"copy ");
    EXPECT_EQ(Text(plain), L"\u00e9t\u00e9 \u4e2d\u6587 \U0001F600");

    Focus(quiet);
    Press('V', true);
    // The first paste leaves the caret behind its text, so the second one appends instead of
    // replacing.
    Press(VK_INSERT, false, true);
    EXPECT_EQ(Text(quiet), L"copy copy ") << "Ctrl+V and Shift+Insert paste";
    // With the caret at the end, Shift+Home selects the whole text for the copy and the cut that
    // follow.
    Press(VK_HOME, false, true);
    Press(VK_INSERT, true);
    EXPECT_EQ(ClipboardText(), L"copy copy ") << "Ctrl+Insert copies";
    Press(VK_DELETE, false, true);
    EXPECT_EQ(Text(quiet), L"") << "Shift+Delete cuts";
    Press('Z', true);
    EXPECT_EQ(Text(quiet), L"copy copy ") << "a cut is undone";
}

TEST_F(ClipboardTest, LinesPastedIntoOneLineKeepTheFirst) {
    SRichEdit* plain = Field(L"plain");
    SRichEdit* multi = Field(L"multi");
    // Mixed line ends on purpose: the multi-line field turns the lone \n into \r\n, while the
    // one-line field stops at the first break of either kind.
    SetClipboardText(L"first\r\nsecond\nthird");
    Focus(multi);
    Press('V', true);
    EXPECT_EQ(Text(multi), L"first\r\nsecond\r\nthird");
    Focus(plain);
    Press('V', true);
    EXPECT_EQ(Text(plain), L"first");
}

TEST_F(ClipboardTest, MessagesAndAReadOnlyField) {
    SRichEdit* readonly = Field(L"readonly");
    EXPECT_EQ(Text(readonly), L"fixed") << "the element's text";
    SetClipboardText(L"new");
    Focus(readonly);
    // The clipboard does hold text at this point, so the refusal comes from the field's state.
    EXPECT_EQ(readonly->SendTextMessage(EM_CANPASTE), 0) << "nothing pastes into a read-only field";
    Press('V', true);
    Type(L"typed");
    Press(VK_BACK);
    EXPECT_EQ(Text(readonly), L"fixed");
    SetSel(readonly, 0, 3);
    readonly->SendTextMessage(WM_COPY);
    EXPECT_EQ(ClipboardText(), L"fix") << "but it copies";

    EXPECT_TRUE(readonly->SetReadOnly(FALSE));
    EXPECT_FALSE(readonly->GetEditStyle() & ES_READONLY);
    EXPECT_EQ(readonly->SendTextMessage(EM_CANPASTE), 1);
    // Puts the caret behind "fixed". The clipboard now holds "fix" from the copy above, no longer
    // "new", so the paste gives "fixedfix".
    SetSel(readonly, 5, 5);
    readonly->SendTextMessage(WM_PASTE);
    EXPECT_EQ(Text(readonly), L"fixedfix");
    // Read-only set by message has to reach the control's own style word too, just as SetReadOnly
    // does, or the two would disagree.
    EXPECT_EQ(readonly->SendTextMessage(EM_SETREADONLY, TRUE), TRUE);
    EXPECT_TRUE(readonly->GetEditStyle() & ES_READONLY);
}

}  // namespace
}  // namespace edit_test
