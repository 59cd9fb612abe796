// The editable combo: its text is the edit part's; typing makes the text the user's own (no
// item is selected any more); choosing an item puts the item's text into the field.
#include <platform/user_hooks.h>

#include <string>
#include <vector>

#include "combo_fixture.h"
#include "control/RichEditEvents.h"
#include "control/SComboBox.h"
#include "control/SEdit.h"

using namespace LOOM;

namespace combo_test {
namespace {

class ComboEditTest : public ComboTest {
protected:
    // The dropDown="0" attribute makes the combo editable, and curSel="1" starts it on Beta.
    // Either step can leave the result null, so the callers assert on it before use.
    SComboBox* MakeCombo() {
        MakeHost(RECT{600, 200, 900, 440},
                 "<combobox name=\"combo\" id=\"55\" pos=\"20,20,@200,@30\" dropDown=\"0\" animateTime=\"0\" curSel=\"1\">"
                 "<editStyle colorBkgnd=\"#ffffff\"/><listStyle itemHeight=\"24\"/>"
                 "<items><item text=\"Alpha\"/><item text=\"Beta\"/><item text=\"Gamma\"/></items></combobox>");
        SComboBox* combo = Find<SComboBox>(L"combo");
        return combo;
    }
    // FindChildById returns a plain SWindow, so the class name is checked before the downcast. A
    // missing part or one of another class gives nullptr.
    SEdit* EditOf(SComboBox* combo) {
        SWindow* edit = combo->FindChildById(SComboBase::kEditId);
        return edit && edit->IsClassName(L"edit") ? static_cast<SEdit*>(edit) : nullptr;
    }
};

TEST_F(ComboEditTest, TypingClearsTheSelectionButKeepsTheTextAndChoosingFillsTheField) {
    SComboBox* combo = MakeCombo();
    ASSERT_NE(combo, nullptr);
    SEdit* edit = EditOf(combo);
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(combo->IsDropDownList());
    EXPECT_FALSE(combo->IsFocusable()) << "the field takes the keyboard";
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetWindowText(), L"Beta") << "the field took the item's text";
    RECT field = edit->GetWindowRect();
    EXPECT_LE(field.right, combo->GetDropButtonRect().left) << "the field stops before the button";

    edit->SetFocus();
    Pump();
    // Drops whatever taking the focus raised, so that the checks below count the typing alone.
    heard_.clear();
    // End moves the caret behind "Beta", so the x is appended and gives "Betax" wherever the focus
    // had put the caret.
    platform::user::injectKey(VK_END, true);
    platform::user::injectKey(VK_END, false);
    platform::user::injectChar(L'x');
    Pump();
    EXPECT_EQ(combo->GetWindowText(), L"Betax");
    EXPECT_EQ(combo->GetCurSel(), -1);
    // The typed character reports the lost selection once, as -1.
    EXPECT_EQ(SelChanges(), std::vector<int>{-1});
    EXPECT_GE(CountOf(EventRENotify::EventID), 1);
    for (const HeardEvent& e : heard_) {
        if (e.id == EventRENotify::EventID) EXPECT_EQ(e.idFrom, 55) << "the field speaks as the combo";
    }

    heard_.clear();
    // The field covers the rest: the list opens from the button.
    const RECT button = combo->GetDropButtonRect();
    Click(host_->GetHwnd(), (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ASSERT_NE(DropDownHwnd(combo), nullptr);
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_EQ(DropDownHwnd(combo), nullptr);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(combo->GetWindowText(), L"Alpha") << "the chosen item's text, without clearing the choice again";
    // The selection was -1 when the list opened. Down goes to row 0 and Enter confirms that row,
    // and the host hears index 0 twice in all. Had filling the field counted as typing, a -1 would
    // stand in this list too.
    EXPECT_EQ(SelChanges(), (std::vector<int>{0, 0}));
    ExpectCacheLooksLike(*host_, "combo_editable_alpha.png");
}

TEST_F(ComboEditTest, SetWindowTextPutsTheTextIntoTheFieldAndSelectsNothing) {
    SComboBox* combo = MakeCombo();
    ASSERT_NE(combo, nullptr);
    combo->SetWindowText(L"Custom");
    EXPECT_EQ(combo->GetWindowText(), L"Custom");
    EXPECT_EQ(combo->GetCurSel(), -1);
    // MakeHost empties the record as its last step, so the single -1 comes from SetWindowText and
    // the initial curSel="1" is not in it.
    EXPECT_EQ(SelChanges(), std::vector<int>{-1});
}

}  // namespace
}  // namespace combo_test
