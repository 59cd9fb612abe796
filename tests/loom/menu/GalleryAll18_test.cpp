// Every control of the third batch together in one window with the built-in skins and some
// sample content, as a person sees it: the menu bar, slider, spin button, hot-key field,
// date-time picker, both calendars, split window, native-window and COM hosts, header, tree
// control, tree view, tile view, multi-column list view and report list.
#include <string>

#include "LvAdatperImpl.h"
#include "control/IColumnAdapter.h"
#include "control/SListCtrl.h"
#include "control/SMCListView.h"
#include "control/STileView.h"
#include "control/STreeCtrl.h"
#include "control/STreeView.h"
#include "gallery_dates.h"
#include "menu_fixture.h"
#include "test_tree_adapter.h"

using namespace LOOM;

namespace menu_test {
namespace {

// Fills one window with sixteen controls, gives several of them sample content and selections, and
// compares the result with a committed picture. The list adapters below take their texts from this
// table by position, while the tree adapter and report list are filled row by row in the test.
// Content has to be in place before the window is shown and painted. Both adapters report a fixed
// count of 6, which must match the number of entries here.
const wchar_t* const kCities[] = {L"Frankfurt", L"Amsterdam", L"Tokyo", L"Singapore", L"New York", L"Toronto"};

// Tiles named after the cities.
class CityTiles : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {
public:
    int GetCount() override { return 6; }
    void GetView(int position, SWindow* item, pugi::xml_node itemTemplate) override {
        // Colours and children are set up once per tile. The label is written on every call,
        // because a reused tile may now stand for another position.
        if (item->GetChildCount() == 0) {
            item->ApplyAttribute(L"colorNormal", L"#f1f5f9", TRUE);
            item->ApplyAttribute(L"colorSelected", L"#cce0ff", TRUE);
            item->CreateChildrenFromXml(itemTemplate);
        }
        if (SWindow* label = item->FindChildByName(L"label")) label->SetWindowText(kCities[position]);
    }
};

// One server a row: its city, load and ping in three columns.
class ServerColumns : public TObjRefImpl<LvAdatperImpl<IColumnAdapter>> {
public:
    int GetCount() override { return 6; }
    void GetView(int position, SWindow* item, pugi::xml_node itemTemplate) override {
        if (item->GetChildCount() == 0) {
            item->ApplyAttribute(L"colorSelected", L"#cce0ff", TRUE);
            item->CreateChildrenFromXml(itemTemplate);
        }
        // Load and ping are computed from the position so that the rows differ: row 0 reads 20 %
        // and 18 ms, row 5 reads 85 % and 203 ms. The order of the texts must follow kNames.
        const std::wstring texts[] = {kCities[position], std::to_wstring(20 + position * 13) + L" %",
                                      std::to_wstring(18 + position * 37) + L" ms"};
        for (int c = 0; c < 3; ++c) {
            if (SWindow* cell = item->FindChildByName(kNames[c])) cell->SetWindowText(texts[c].c_str());
        }
    }
    // The same names serve as column titles and as the names of the cells in the row template, so
    // renaming a column here also means renaming its cell in the layout. A column out of range
    // gets an empty title.
    TStringT<wchar_t> GetColumnName(int column) override { return column >= 0 && column < 3 ? kNames[column] : L""; }
    bool IsColumnVisible(int) override { return true; }
    bool OnSort(int, UINT*, int) override { return false; }
    static constexpr const wchar_t* kNames[3] = {L"server", L"load", L"ping"};
};

// Looks an item up by its text, following GetNextItem from the root item. With duplicate texts the
// first one met wins, and 0 means that none matched.
HSTREEITEM TreeCtrlItem(STreeCtrl* tree, const wchar_t* text) {
    for (HSTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextItem(item)) {
        if (std::wstring(tree->GetItemText(item)) == text) return item;
    }
    return 0;
}

class GalleryAll18Test : public MenuTest {};

TEST_F(GalleryAll18Test, EveryControlWithContentInOneWindow) {
    host_test::RecordingHost host(L"LAYOUT:gallery18_all");
    HWND hwnd = host.Create(nullptr, 100, 100, 1000, 458);
    ASSERT_NE(hwnd, nullptr);
    const wchar_t* names[] = {L"bar",    L"slider",     L"spin",   L"hotkey",   L"picker",   L"calendar",
                              L"split",  L"native",     L"ax",     L"calendarex", L"treectrl", L"header",
                              L"treeview", L"tileview", L"mclistview", L"listctrl"};
    // ASSERT ends the test at the first absent control, so the lookups by the same names further
    // down do without a check of their own.
    for (const wchar_t* name : names) {
        SWindow* control = host.FindChildByName(name);
        ASSERT_NE(control, nullptr) << "missing";
        RECT rect = control->GetWindowRect();
        EXPECT_GT(rect.right - rect.left, 0);
        EXPECT_GT(rect.bottom - rect.top, 0);
    }

    // The dates are pinned before the window is shown, so that the picture does not change with
    // the day of the run.
    PinGalleryDates(host);

    auto* treeCtrl = host.FindChildByName2<STreeCtrl>(L"treectrl");
    treeCtrl->SetCheckState(TreeCtrlItem(treeCtrl, L"Frankfurt"), TRUE);
    treeCtrl->SetCheckState(TreeCtrlItem(treeCtrl, L"Asia"), TRUE);
    treeCtrl->SelectItem(TreeCtrlItem(treeCtrl, L"Amsterdam"));

    SRefPtr<lists_test::TestTreeAdapter> regions;
    regions.Attach(new lists_test::TestTreeAdapter);
    // A parent has to be added before its children, since they need the handle that Add returns.
    HSTREEITEM europe = regions->Add(L"Europe");
    regions->Add(L"Frankfurt", europe);
    HSTREEITEM amsterdam = regions->Add(L"Amsterdam", europe);
    HSTREEITEM asia = regions->Add(L"Asia");
    regions->Add(L"Tokyo", asia);
    regions->Add(L"Singapore", asia);
    HSTREEITEM americas = regions->Add(L"Americas", STVI_ROOT, false);
    regions->Add(L"New York", americas);
    regions->Add(L"Oceania");
    auto* treeView = host.FindChildByName2<STreeView>(L"treeview");
    treeView->SetAdapter(regions);
    treeView->SelectItem(amsterdam);

    SRefPtr<CityTiles> tiles;
    tiles.Attach(new CityTiles);
    auto* tileView = host.FindChildByName2<STileView>(L"tileview");
    ASSERT_TRUE(tileView->SetAdapter(tiles));
    // Position 2 is Tokyo in kCities.
    tileView->SelectItem(2, false);

    SRefPtr<ServerColumns> servers;
    servers.Attach(new ServerColumns);
    auto* columns = host.FindChildByName2<SMCListView>(L"mclistview");
    ASSERT_TRUE(columns->SetAdapter(servers));
    // Row 1 is Amsterdam with 33 % and 55 ms.
    columns->SelectItem(1, false);

    auto* report = host.FindChildByName2<SListCtrl>(L"listctrl");
    const wchar_t* connections[][2] = {{L"Office", L"UDP"}, {L"Home", L"TCP"}, {L"Travel", L"UDP"}, {L"Backup", L"TCP"}};
    for (int row = 0; row < 4; ++row) {
        // InsertItem creates the row with its first column, so it has to come before the text of
        // column 1.
        report->InsertItem(row, connections[row][0]);
        report->SetSubItemText(row, 1, connections[row][1]);
    }
    // Office and Travel ticked (with check boxes a tick is the selection).
    report->SelectItem(-1, 0, TRUE, 0);
    report->SelectItem(0, 2, TRUE, 0);

    ShowWindow(hwnd, SW_SHOW);
    Pump();
    host.UpdateWindow();
    ExpectCacheLooksLike(host, "gallery18_all.png");
    // The adapters are detached while the controls and the local references both still exist, so
    // no control holds an adapter when its window is destroyed.
    columns->SetAdapter(nullptr);
    tileView->SetAdapter(nullptr);
    treeView->SetAdapter(nullptr);
    host.DestroyWindow();
}

}  // namespace
}  // namespace menu_test
