// The list-view combo: its items are an adapter's rows; the text shown is the adapter's text
// of the selected row; choosing in the open list works as in the list-box combo.
#include <string>
#include <vector>

#include "LvAdatperImpl.h"
#include "combo_fixture.h"
#include "control/SComboView.h"
#include "control/SListView.h"

using namespace LOOM;

namespace combo_test {
namespace {

// Rows with one label each, built from the template, over a list of names.
class NameAdapter : public LvAdatperImpl<TObjRefImpl<ILvAdapter>> {
public:
    // Takes the list by value and moves it into the member, so the adapter owns its names and does
    // not depend on the caller's storage.
    explicit NameAdapter(std::vector<std::wstring> names) : names_(std::move(names)) {}
    int GetCount() override { return static_cast<int>(names_.size()); }
    // An item window can come back for another row. The template is therefore loaded only while
    // the item has no children, but the label text is set on every call. The position indexes
    // names_ unchecked and must be below GetCount().
    void GetView(int position, SWindow* item, pugi::xml_node itemTemplate) override {
        if (item->GetChildCount() == 0) item->LoadXml(itemTemplate);
        if (SWindow* label = item->FindChildByName(L"label")) label->SetWindowText(names_[position].c_str());
    }
    // The index is unchecked here as well. The test asks the combo for row 5 of 5 and expects an
    // empty text, so the range has to be tested before a call gets this far.
    TStringT<wchar_t> GetItemText(int position) override { return names_[position].c_str(); }

private:
    std::vector<std::wstring> names_;
};

class ComboViewTest : public ComboTest {
protected:
    // The attributes are spliced into the opening tag as they are, so they must be well-formed
    // name="value" pairs. The rows are not part of the layout; they arrive with the adapter once
    // the host is built.
    SComboView* MakeCombo(const char* attributes = "") {
        std::string xml = "<comboview name=\"combo\" pos=\"20,20,@200,@30\" animateTime=\"0\" ";
        xml += attributes;
        xml += "><listStyle colorBkgnd=\"#ffffff\"><template itemHeight=\"24\">"
               "<text name=\"label\" pos=\"6,0,-0,-0\" colorText=\"#202020\"/></template></listStyle></comboview>";
        MakeHost(RECT{600, 200, 900, 440}, xml.c_str());
        SComboView* combo = Find<SComboView>(L"combo");
        if (!combo) return nullptr;
        auto* adapter = new NameAdapter({L"Oslo", L"Lima", L"Pune", L"Kyiv", L"Baku"});
        EXPECT_TRUE(combo->GetListView()->SetAdapter(adapter));
        // Gives up this function's own reference. The tests go on using the rows, so from here the
        // adapter lives on the reference the list view holds.
        adapter->Release();
        return combo;
    }
};

TEST_F(ComboViewTest, TextsComeFromTheAdapterAndOnlyARealChangeFires) {
    SComboView* combo = MakeCombo();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetListView()->GetID(), SComboBase::kListId);
    EXPECT_EQ(combo->GetCount(), 5);
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetWindowText(), L"");
    EXPECT_EQ(combo->GetItemText(3), L"Kyiv");
    EXPECT_EQ(combo->GetItemText(5), L"");
    EXPECT_EQ(combo->FindItemByText(L"Pune"), 2);
    // Of these three calls only the first changes anything: the second repeats the current row,
    // and 5 is one past the last row. The record therefore holds a single 1.
    EXPECT_TRUE(combo->SetCurSel(1));
    EXPECT_FALSE(combo->SetCurSel(1));
    EXPECT_FALSE(combo->SetCurSel(5));
    EXPECT_EQ(SelChanges(), std::vector<int>{1});
    EXPECT_EQ(combo->GetWindowText(), L"Lima");
    // No dropHeight is given here, so the height is the full 5 * 24 = 120.
    EXPECT_EQ(combo->GetListBoxHeight(), 5 * 24);
}

TEST_F(ComboViewTest, ClickingARowChoosesItAndArrowsThenEscapeKeepTheirChoice) {
    SComboView* combo = MakeCombo("dropHeight=\"100\"");
    ASSERT_NE(combo, nullptr);
    ClickCombo(combo);
    HWND dropDown = DropDownHwnd(combo);
    ASSERT_NE(dropDown, nullptr);
    // The rows need 5 * 24 = 120, which dropHeight="100" cuts to 100.
    EXPECT_EQ(ScreenRect(dropDown).bottom - ScreenRect(dropDown).top, 100) << "five rows, capped";
    ExpectCacheLooksLike(*combo->GetDropDownWnd(), "comboview_open.png");
    heard_.clear();
    RECT rc = ScreenRect(dropDown);
    // 2 * 24 + 12 = 60 below the top of the list is the middle of the third row, index 2, and
    // still inside the capped height of 100.
    ClickScreen(POINT{rc.left + 50, rc.top + 2 * 24 + 12});
    EXPECT_FALSE(IsWindow(dropDown));
    EXPECT_EQ(SelChanges(), std::vector<int>{2});
    EXPECT_EQ(combo->GetWindowText(), L"Pune");

    ClickCombo(combo);
    dropDown = DropDownHwnd(combo);
    ASSERT_NE(dropDown, nullptr);
    heard_.clear();
    // The list opens on row 2 from the click above, so Down goes to row 3 and reports it. Escape
    // then closes the list without going back to row 2 and without a second report.
    Key(VK_DOWN);
    Key(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(dropDown));
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_EQ(SelChanges(), std::vector<int>{3});
}

}  // namespace
}  // namespace combo_test
