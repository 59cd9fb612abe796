// The owner-drawn native menu: built from XML (popups, radio and check items, separators),
// drawn with the menu skins through the hidden owner-draw window, chosen by key, access key
// and mouse, and the edit menu of the system resources with greyed commands.
#include <platform/user_hooks.h>
#include <platform/window_surface.h>

#include <string>
#include <vector>

#include "SRicheditMenuDef.h"
#include "SXml.h"
#include "control/MenuNesting.h"
#include "control/SMenuAttr.h"
#include "control/SNativeMenu.h"
#include "logged_lines.h"
#include "menu_fixture.h"
#include "reference_image.h"

using namespace LOOM;

namespace menu_test {
namespace {

// Counting what the loader keeps, the positions are Cut 0, Radio 1, Checked 2, the separator 3,
// More 4, Empty 5 and Off 6. The tests address items by these positions, so an element put in
// between shifts the numbers they expect.
const char kMenuXml[] = R"(<menu itemHeight="24" iconMargin="3" textMargin="6" colorText="#1e3a8a" colorTextSel="#ffffff"
      cororTextGray="#94a3b8" font="size:13" maxWidth="300" contextHelpId="12">
  <item id="1">&amp;Cut</item>
  <item id="2" radio="1">Radio</item>
  <item id="3" text="Checked" check="1"/>
  <sep/>
  <item id="5" contextHelpId="7">More<item id="51">Inner</item></item>
  <item id="6" popup="1">Empty</item>
  <item id="7" disable="1">Off</item>
  <other id="8">skipped</other>
</menu>)";

class SNativeMenuTest : public MenuTest {
protected:
    // ASSERT macros need a function that returns void, so the menu is filled through a reference
    // instead of being returned.
    void LoadFromText(SNativeMenu& menu) {
        ASSERT_TRUE(doc_.load_string(kMenuXml));
        ASSERT_TRUE(menu.LoadMenu(doc_.document_element()));
    }
    // Copies the menu's popup window at a screen point (from inside the loop).
    static bool CopyPopup(POINT at, platform::WindowPixels* pixels) {
        HWND popup = WindowFromPoint(at);
        // Carries out any paint still pending, so the copy below does not catch a popup that is
        // half drawn.
        UpdateWindow(popup);
        return platform::CopyWindowSurface(popup, pixels);
    }
    static void ExpectLooksLike(const platform::WindowPixels& pixels, const char* name) {
        loom_test::CompareWithReference(pixels.pixels.data(), pixels.width, pixels.height,
                                        std::string(HARLUNE_HOST_REFERENCE_DIR "/") + name);
    }
    // Kept in the fixture so that the document outlives LoadFromText; one test hands its root
    // element to LoadMenu a second time.
    SXmlDoc doc_;
};

TEST_F(SNativeMenuTest, BuildsOwnerDrawnItemsPopupsAndTheirStates) {
    SNativeMenu menu;
    LoadFromText(menu);
    // The count of seven below also shows that the refused second load added nothing to the menu.
    EXPECT_FALSE(menu.LoadMenu(doc_.document_element())) << "built once";
    HMENU h = menu.GetMenu();
    ASSERT_EQ(GetMenuItemCount(h), 7) << "the unknown element is skipped";
    EXPECT_EQ(GetMenuContextHelpId(h), 12u);
    // An item that opens a sub-menu has no command id to report, so GetMenuItemID gives -1 for it.
    // Position 3 is missing because the separator is checked on its own after the loop.
    struct Case {
        int pos;
        UINT id;
        UINT state;
        bool popup;
    } cases[] = {{0, 1, 0, false},          {1, 2, MF_CHECKED, false}, {2, 3, MF_CHECKED, false},
                 {4, static_cast<UINT>(-1), 0, true}, {5, static_cast<UINT>(-1), 0, true}, {6, 7, MF_GRAYED, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetMenuItemID(h, c.pos), c.id) << c.pos;
        // For an item with a sub-menu GetMenuState packs the number of its items into the high
        // byte, so the mask keeps just the two state bits that are compared.
        EXPECT_EQ(GetMenuState(h, c.pos, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED), c.state) << c.pos;
        EXPECT_EQ(GetSubMenu(h, c.pos) != nullptr, c.popup) << c.pos;
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE;
        ASSERT_TRUE(GetMenuItemInfoW(h, c.pos, TRUE, &info));
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW) << c.pos;
    }
    EXPECT_TRUE(GetMenuState(h, 3, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(h, 2, MF_BYCOMMAND) & MFT_RADIOCHECK) << "a radio item always shows its mark";
    HMENU more = GetSubMenu(h, 4);
    EXPECT_EQ(GetMenuItemCount(more), 1);
    EXPECT_EQ(GetMenuContextHelpId(more), 7u);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(h, 5)), 0) << "popup=1 without children";
    SMenuAttr* attr = SNativeMenu::GetMenuAttr(h);
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr, SNativeMenu::GetMenuAttr(more)) << "one look for the whole tree";
    EXPECT_EQ(attr->itemHeight_, 24);
    EXPECT_EQ(attr->maxWidth_, 300);
}

// Level n's first item opens level n + 1; the last level holds a plain item.
std::string NestedItems(int levels) {
    // Three levels give <menu><item>in<item>in<item id="9">leaf</item></item></item></menu>:
    // levels - 1 wrappers around one leaf. With one level neither loop runs and the leaf stands
    // directly in the menu.
    std::string xml = "<menu>";
    for (int level = 1; level < levels; ++level) xml += "<item>in";
    xml += "<item id=\"9\">leaf</item>";
    for (int level = 1; level < levels; ++level) xml += "</item>";
    return xml + "</menu>";
}

// At the deepest level an item that would open a sub-menu stays as a plain item, and the log
// names it; what lies deeper is left out.
TEST_F(SNativeMenuTest, SubMenusNestAtMostThirtyTwoLevelsAndTheRestIsLeftOut) {
    // One level too many and 200000 levels give the same result: the menu stops at the bound and
    // logs a single line, since nothing below the item that lost its sub-menu is reported.
    struct Case {
        int levels;
        int built;  // levels of menu handles made
        int told;   // lines about a sub-menu left out
    } cases[] = {{3, 3, 0}, {kDeepestMenuLevel, kDeepestMenuLevel, 0}, {kDeepestMenuLevel + 1, kDeepestMenuLevel, 1},
                 {200000, kDeepestMenuLevel, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        SXmlDoc doc;
        ASSERT_TRUE(doc.load_string(NestedItems(c.levels).c_str()));
        LoggedLines log;
        SNativeMenu menu;
        ASSERT_TRUE(menu.LoadMenu(doc.document_element()));
        HMENU deepest = menu.GetMenu();
        int built = 1;
        // Follows the first item of each level down until one has no sub-menu. The root counts as
        // level one, and deepest is left on the last handle found.
        for (HMENU sub; (sub = GetSubMenu(deepest, 0)) != nullptr; deepest = sub) ++built;
        EXPECT_EQ(built, c.built);
        ASSERT_EQ(GetMenuItemCount(deepest), 1) << "the deepest level keeps its item";
        // The wrapping items carry no id and report 0, while the leaf has id 9, so the id tells
        // which of the two ended the chain.
        EXPECT_EQ(GetMenuItemID(deepest, 0), c.told ? 0u : 9u) << "the leaf, or the item kept without its sub-menu";
        const std::string bound = std::to_string(kDeepestMenuLevel) + " levels";
        EXPECT_EQ(log.Count(kLogWarning, {"sub-menu of item 0 \"in\"", "left out", bound}), c.told);
    }
}

TEST_F(SNativeMenuTest, AccessKeyKeysAndMouseChooseAndOnlyAChoiceSendsACommand) {
    SNativeMenu menu;
    LoadFromText(menu);
    // TrackPopupMenu does not return until the menu closes, so the input is queued beforehand and
    // the menu's own loop picks it up.
    platform::user::injectChar(L'C');
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 500, 300, owner_), 1) << "C and c reach the item with &C";
    EXPECT_TRUE(Received(WM_COMMAND).empty());

    // The first Down selects Cut and the second Radio, whose id is 2. Without TPM_RETURNCMD the
    // choice also reaches the owner as WM_COMMAND.
    for (UINT key : {VK_DOWN, VK_DOWN, VK_RETURN}) PressKey(key);
    EXPECT_EQ(menu.TrackPopupMenu(0, 500, 300, owner_), 2);
    auto commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 2u);

    PressKey(VK_ESCAPE);
    EXPECT_EQ(menu.TrackPopupMenu(0, 500, 300, owner_), 0);
    // Received does not empty the record, so the one message counted here is still that of the
    // choice before.
    EXPECT_EQ(Received(WM_COMMAND).size(), 1u) << "a dismissed menu sends nothing";
    EXPECT_FALSE(Received(WM_INITMENUPOPUP).empty()) << "the menu's notifications reach the owner";

    // The click has to wait until the popup is on the screen, so it runs as a step inside the
    // loop. Its y is 300 + 1 for the frame + 12 for half an item = 313, the middle of Cut.
    Then([] { ClickAt(POINT{500 + 20, 300 + 1 + 24 / 2}); });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 500, 300, owner_), 1);
}

TEST_F(SNativeMenuTest, TheEditMenuOfTheSystemResourcesWithGreyedCommands) {
    pugi::xml_node editMenu = SRicheditMenuDef::GetSingletonPtr()->GetMenuTemplate();
    ASSERT_TRUE(editMenu);
    SNativeMenu menu;
    ASSERT_TRUE(menu.LoadMenu(editMenu));
    HMENU h = menu.GetMenu();
    ASSERT_EQ(GetMenuItemCount(h), 6);
    // The ids are greyed on the finished menu through its handle. Item 2 stays enabled, and it is
    // the one chosen below.
    for (UINT id : {1u, 3u, 4u}) EnableMenuItem(h, id, MF_BYCOMMAND | MF_GRAYED);
    platform::WindowPixels pixels;
    bool copied = false;
    // The steps are nested so that the selection has moved before the picture is taken, and Return
    // comes last because it closes the popup. Capturing locals by reference works since
    // TrackPopupMenu returns after the inner step has run. Two presses reach the second item
    // although the first is greyed, so Down stops on greyed items too.
    Then([&] {
        PressKey(VK_DOWN);
        PressKey(VK_DOWN);
        Then([&] {
            copied = CopyPopup(POINT{505, 305}, &pixels);
            PressKey(VK_RETURN);
        });
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 500, 300, owner_), 2) << "copy, the second item";
    ASSERT_TRUE(copied);
    ExpectLooksLike(pixels, "edit_menu.png");
    // It sets no colours: its items stand on the system's menu colour in the system's text
    // colour, not on the black of an empty drawing surface.
    const COLORREF menuColour = GetSysColor(COLOR_MENU);
    auto rgbAt = [&](int x, int y) { return static_cast<COLORREF>(pixels.at(x, y) & 0xFFFFFF); };
    // The copied pixels hold red in bits 16 to 23, a COLORREF holds blue there. Swapping red and
    // blue makes the two comparable.
    auto bgr = [](COLORREF c) { return RGB(GetBValue(c), GetGValue(c), GetRValue(c)); };
    // Up from the bottom edge by one pixel of frame and half of a 26 pixel item, which lands in
    // the middle of the last row.
    const int lastRow = pixels.height - 1 - 26 / 2;  // "select all", enabled and not selected
    EXPECT_EQ(rgbAt(pixels.width - 6, lastRow), bgr(menuColour)) << "the background right of the text";
    int dark = 0;
    for (int x = 0; x < pixels.width; ++x) {
        const COLORREF c = rgbAt(x, lastRow);
        // Red and blue are swapped in this value, which does not matter here because the three
        // channels face the same limit.
        if (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80) ++dark;
    }
    EXPECT_GT(dark, 3) << "dark text across the row";

    // Down lands on the greyed first item, so Return yields no command. Escape is queued behind it
    // to end the loop; otherwise the call could wait for input that never comes.
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 500, 300, owner_), 0) << "a greyed command is not chosen";
}

TEST_F(SNativeMenuTest, RadioAndCheckMarksAndTheSelectionAreDrawn) {
    SNativeMenu menu;
    LoadFromText(menu);
    platform::WindowPixels pixels;
    bool copied = false;
    // Down puts the selection on Cut before the inner step copies the popup, so a single picture
    // holds the selection, the radio mark and the check mark. Escape then closes the menu with
    // result 0.
    Then([&] {
        PressKey(VK_DOWN);
        Then([&] {
            copied = CopyPopup(POINT{505, 305}, &pixels);
            PressKey(VK_ESCAPE);
        });
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 500, 300, owner_), 0);
    ASSERT_TRUE(copied);
    ExpectLooksLike(pixels, "native_menu.png");
}

}  // namespace
}  // namespace menu_test
