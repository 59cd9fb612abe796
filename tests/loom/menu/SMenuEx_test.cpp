// The framework-drawn popup menu: building from XML, placement at the monitor's edges, the
// modal loop's ways to end, keyboard navigation and hot keys, sub-menus on hover, click and
// key, and the commands its owner hears.
#include <platform/user_hooks.h>

#include <string>
#include <vector>

#include "SSkinPoolMgr.h"
#include "SXml.h"
#include "control/MenuNesting.h"
#include "control/SMenuEx.h"
#include "logged_lines.h"
#include "menu_fixture.h"

using namespace LOOM;

namespace menu_test {
namespace {

// The centre of a menu item in screen coordinates.
POINT ItemCentre(SMenuEx& menu, int id) {
    SWindow* item = menu.GetMenuRoot()->FindChildById(id);
    // A fatal ASSERT needs a function returning void, so a missing item is reported here and the
    // caller gets the point (0, 0).
    EXPECT_NE(item, nullptr) << "item " << id;
    if (!item) return POINT{};
    RECT rc = item->GetWindowRect();
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // The item's rectangle is relative to the menu's window, while clicks and moves are made in
    // screen coordinates.
    ClientToScreen(menu.GetHwnd(), &pt);
    return pt;
}

// Gives null both for a missing item and for one that opens nothing; the nesting test ends its
// walk on the latter. The cast is unchecked, so the id must belong to an SMenuExItem, not to some
// other kind of child.
SMenuEx* SubMenuOf(SMenuEx& menu, int id) {
    SWindow* item = menu.GetMenuRoot()->FindChildById(id);
    return item ? static_cast<SMenuExItem*>(item)->GetSubMenu() : nullptr;
}

class SMenuExTest : public MenuTest {};

// At (1910, 1070) a menu at least 120 wide and over 74 high would run past the monitor's right and
// bottom edges, so its bottom right corner lands on the point instead.
TEST_F(SMenuExTest, TrayMenuAtTheBottomRightOpensLeftAndAboveAndItsHotKeyChoosesExit) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:MENU", owner_));
    EXPECT_FALSE(IsWindowVisible(menu.GetHwnd())) << "built hidden";
    RECT shown{};
    Then([&] {
        shown = WindowRectOf(menu.GetHwnd());
        ExpectCacheLooksLike(menu, "tray_menu.png");
        PressKey('X');
    });
    // Without TPM_RETURNCMD the result 1 means that the menu ran, not which item was chosen:
    // dismissed menus in the tests below return 1 as well. The command itself arrives as
    // WM_COMMAND.
    EXPECT_EQ(menu.TrackPopupMenu(0, 1910, 1070, owner_), 1);
    EXPECT_EQ(shown.right, 1910) << "left of the point";
    EXPECT_EQ(shown.bottom, 1070) << "above the point";
    EXPECT_GE(shown.right - shown.left, 120) << "minWidth";
    EXPECT_LE(shown.right - shown.left, 180) << "maxWidth";
    ISkinObj* sep = SSkinPoolMgr::GetSingletonPtr()->GetSkin(L"_skin.sys.menu.sep", 100);
    ASSERT_NE(sep, nullptr);
    // The separator's height is asked of the skin, so the sum follows the skin: 2 + 72 + twice
    // that height.
    EXPECT_EQ(shown.bottom - shown.top, 2 + 3 * 24 + 2 * sep->GetPartSize().cy) << "margins, three items, two separators";
    auto commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 1u);
    EXPECT_EQ(commands[0].lParam, 0);
    auto inits = Received(WM_INITMENUPOPUP);
    ASSERT_EQ(inits.size(), 1u);
    // The message carries the address of the SMenuEx object where Windows would pass a menu
    // handle.
    EXPECT_EQ(inits[0].wParam, reinterpret_cast<WPARAM>(&menu));
    EXPECT_EQ(inits[0].lParam, 0);
    EXPECT_FALSE(IsWindowVisible(menu.GetHwnd())) << "hidden again";
}

TEST_F(SMenuExTest, KeysWalkTheEnabledVisibleItemsWithWrapAndChooseWithReturnOrHotKey) {
    // Down walks the top menu in the order 11, 30, 12, 14 and then 11 again; 30 is the item with
    // the sub-menu. So Down three times and Return gives 12, and Up twice from nothing goes 14,
    // then 12.
    struct Case {
        std::vector<UINT> keys;
        int result;
    } cases[] = {
        {{VK_DOWN, VK_RETURN}, 11},
        {{VK_UP, VK_RETURN}, 14},                                           // backwards from nothing: the last
        {{VK_UP, VK_UP, VK_RETURN}, 12},                                    // the hidden item is skipped
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 12},                       // the separator is skipped
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 11},     // wraps to the first
        {{'O'}, 11},                                                        // hot key
        {{'Q', VK_ESCAPE}, 0},                                              // no item has Q
        {{VK_ESCAPE}, 0},
        {{VK_LEFT}, 0},                                                     // the top menu ends
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, 22},             // into the sub-menu
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}, 21},    // its disabled item is skipped
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_LEFT, VK_DOWN, VK_RETURN}, 12},    // back out, selection kept
        {{VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE, VK_ESCAPE}, 0},           // Return opens a sub-menu
    };
    for (const Case& c : cases) {
        SMenuEx menu;
        ASSERT_TRUE(menu.LoadMenu(L"menu_nested", owner_));
        // The keys must be in the queue before the menu runs, because TrackPopupMenu returns only
        // once the loop has ended.
        for (UINT key : c.keys) PressKey(key);
        EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 300, 300, owner_), c.result) << "case ending " << c.result;
        // Clears what the case left in the queue, so that it cannot act on the next case's menu.
        Pump();
    }
    EXPECT_TRUE(Received(WM_COMMAND).empty()) << "TPM_RETURNCMD sends no command";
}

TEST_F(SMenuExTest, AClickOutsideEndsWithoutCommandAndStillReachesItsWindow) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"menu_nested", owner_));
    Then([&] { ClickAt(POINT{150, 150}); });
    EXPECT_EQ(menu.TrackPopupMenu(0, 600, 400, owner_), 1);
    EXPECT_TRUE(Received(WM_COMMAND).empty()) << "a dismissed menu sends nothing";
    // The loop ends on the click but does not use it up; the owner receives it once its own
    // messages are pumped.
    Pump();
    EXPECT_EQ(Received(WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(SMenuExTest, AClickOnAnItemChoosesItAndOnASubMenuItemOpensItAtOnce) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"menu_nested", owner_));
    Then([&] { ClickAt(ItemCentre(menu, 12)); });
    EXPECT_EQ(menu.TrackPopupMenu(0, 600, 400, owner_), 1);
    auto commands = Received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, 12u);

    SMenuEx* sub = SubMenuOf(menu, 30);
    ASSERT_NE(sub, nullptr);
    // The inner step is queued from within the outer one, so the click on 30 is handled before the
    // sub-menu is looked at and clicked.
    Then([&] {
        ClickAt(ItemCentre(menu, 30));
        Then([&] {
            EXPECT_TRUE(IsWindowVisible(sub->GetHwnd())) << "a click opens the sub-menu without waiting";
            ClickAt(ItemCentre(*sub, 21));
        });
    });
    // A choice made in the sub-menu comes back as the result of the top menu's call.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 600, 400, owner_), 21);
    EXPECT_FALSE(IsWindowVisible(sub->GetHwnd()));
}

TEST_F(SMenuExTest, ASubMenuOpensAfterHalfASecondOfHoverBesideItsItemAndClosesOnASibling) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"menu_nested", owner_));
    SMenuEx* sub = SubMenuOf(menu, 30);
    ASSERT_NE(sub, nullptr);
    RECT subRect{};
    RECT menuRect{};
    POINT itemTop{};
    // A step's clock moves on before the input it made is handled: the hover starts 10 ms
    // after the move is made.
    Then([&] {
        POINT at = ItemCentre(menu, 30);
        platform::user::injectMouseMove(at.x, at.y);
        Then([&] {
            // The delays stand after the closing braces: this step waits 490 ms and the one inside
            // it 20 ms more, so the two looks fall on either side of the 500 ms at which the
            // sub-menu opens.
            Then([&] {
                EXPECT_FALSE(IsWindowVisible(sub->GetHwnd())) << "not after 490 ms";
                Then([&] {
                    EXPECT_TRUE(IsWindowVisible(sub->GetHwnd())) << "after 500 ms";
                    subRect = WindowRectOf(sub->GetHwnd());
                    menuRect = WindowRectOf(menu.GetHwnd());
                    RECT item = menu.GetMenuRoot()->FindChildById(30)->GetWindowRect();
                    // Only the item's top left corner is turned into screen coordinates, to be
                    // compared with the sub-menu's window rectangle after the run.
                    itemTop = POINT{item.left, item.top};
                    ClientToScreen(menu.GetHwnd(), &itemTop);
                    // Both pictures are compared before the pointer moves on, as hovering the
                    // sibling closes the sub-menu.
                    ExpectCacheLooksLike(menu, "nested_menu.png");
                    ExpectCacheLooksLike(*sub, "nested_submenu.png");
                    POINT sibling = ItemCentre(menu, 12);
                    platform::user::injectMouseMove(sibling.x, sibling.y);
                    Then([&] {
                        EXPECT_FALSE(IsWindowVisible(sub->GetHwnd())) << "hovering a sibling closes it";
                        PressKey(VK_ESCAPE);
                    });
                }, 20);
            }, 490);
        });
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 600, 400, owner_), 0);
    EXPECT_EQ(subRect.left, menuRect.right) << "right of its parent";
    EXPECT_EQ(subRect.top, itemTop.y) << "level with its item";
    auto inits = Received(WM_INITMENUPOPUP);
    // The top menu announces itself first, then the sub-menu, whose lParam is the position of its
    // item in the parent.
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[1].wParam, reinterpret_cast<WPARAM>(sub));
    EXPECT_EQ(inits[1].lParam, 2) << "two siblings before the item";
}

TEST_F(SMenuExTest, ASubMenuThatDoesNotFitOpensLeftOfItsParent) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"menu_nested", owner_));
    SMenuEx* sub = SubMenuOf(menu, 30);
    ASSERT_NE(sub, nullptr);
    RECT subRect{};
    RECT menuRect{};
    Then([&] {
        subRect = WindowRectOf(sub->GetHwnd());
        menuRect = WindowRectOf(menu.GetHwnd());
        // One Escape closes just the sub-menu; the second ends the top menu.
        PressKey(VK_ESCAPE);
        PressKey(VK_ESCAPE);
    });
    // Down twice reaches item 30 and Right opens its sub-menu, so no hover time is needed.
    for (UINT key : {VK_DOWN, VK_DOWN, VK_RIGHT}) PressKey(key);
    // With the parent's right edge at 1915, a sub-menu on its right would start there and leave
    // the monitor.
    menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTALIGN, 1915, 1000, owner_);
    EXPECT_EQ(menuRect.right, 1915);
    EXPECT_EQ(subRect.right, menuRect.left);
    // Guards the next check: had the step not run, the rectangle would still be all zeros and a
    // bottom of 0 would pass.
    EXPECT_GT(subRect.bottom - subRect.top, 0);
    EXPECT_LE(subRect.bottom, 1080) << "moved up onto the monitor";
}

TEST_F(SMenuExTest, ATopMenuAboveTheMonitorOpensBelowThePoint) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"menu_nested", owner_));
    RECT shown{};
    Then([&] {
        shown = WindowRectOf(menu.GetHwnd());
        PressKey(VK_ESCAPE);
    });
    // Bottom alignment at y = 20 would leave just 20 pixels for the menu above the point, so it
    // drops down from there instead.
    menu.TrackPopupMenu(TPM_RETURNCMD | TPM_BOTTOMALIGN, 200, 20, owner_);
    EXPECT_EQ(shown.top, 20);
    EXPECT_EQ(shown.left, 200);
}

TEST_F(SMenuExTest, AnotherWindowComingToTheFrontEndsTheRunWithoutCommand) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"menu_nested", owner_));
    HWND other = CreateWindowExW(0, L"MenuTestOwner", L"other", WS_OVERLAPPED | WS_VISIBLE, 900, 100, 200, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    // Creating a visible window can bring it to the front, so the owner is put back first;
    // otherwise the step's switch might change nothing.
    SetForegroundWindow(owner_);
    Then([&] { SetForegroundWindow(other); });
    EXPECT_EQ(menu.TrackPopupMenu(0, 600, 400, owner_), 1);
    EXPECT_TRUE(Received(WM_COMMAND).empty());
    DestroyWindow(other);
}

TEST_F(SMenuExTest, EndMenuAndQuitEndTheLoop) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"menu_nested", owner_));
    // Were the 5 remembered, it would end the next run before the step could end it with 14.
    SMenuEx::EndMenu(5);  // nothing runs: no effect
    Then([] { SMenuEx::EndMenu(14); });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 600, 400, owner_), 14);

    Then([] { PostQuitMessage(3); });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 600, 400, owner_), 0);
    // The menu's loop ends on the quit message but must hand it on with its exit code, or the
    // program's outer loop would never learn of it.
    EXPECT_EQ(Pump(), 3) << "the quit request is passed on";
}

// The loop looks at a message before taking it; looking at input asks its window things
// (where the point lies), and a message that window posts meanwhile must not be taken in the
// input's place and lost.
constexpr UINT kPostedOnHitTest = WM_APP + 7;
// A window procedure is a plain function without access to the test object, so its state lives in
// globals that the test sets before the run.
WNDPROC gOwnerProc = nullptr;
int gPostedArrived = 0;
bool gPostOnHitTest = false;

LRESULT CALLBACK PostingOnHitTest(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCHITTEST && gPostOnHitTest) {
        // Disarmed before posting, so however many hit tests follow, exactly one message is posted
        // and the expected count is 1.
        gPostOnHitTest = false;
        PostMessageW(hwnd, kPostedOnHitTest, 0, 0);
    }
    if (message == kPostedOnHitTest) ++gPostedArrived;
    // Everything goes on to the owner's earlier procedure, so the window behaves as before.
    return CallWindowProcW(gOwnerProc, hwnd, message, wParam, lParam);
}

TEST_F(SMenuExTest, AMessagePostedWhileTheLoopLooksAtInputStillArrives) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"menu_nested", owner_));
    gOwnerProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(owner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PostingOnHitTest)));
    gPostedArrived = 0;
    gPostOnHitTest = true;
    Then([&] {
        platform::user::injectMouseMove(150, 150);  // over the owner, away from the menu
        Then([] { PressKey(VK_ESCAPE); });
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 600, 400, owner_), 0);
    // Takes the posted message if the loop ended before handing it out.
    Pump();
    // Without this a run that made no hit test would look like a lost message.
    EXPECT_FALSE(gPostOnHitTest) << "the move was looked at";
    EXPECT_EQ(gPostedArrived, 1);
    // Puts the earlier procedure back before the fixture takes the owner down.
    SetWindowLongPtrW(owner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gOwnerProc));
}

// Menus whose items nest `levels` deep: item n of level n opens level n + 1, the last level holds
// a plain item.
std::string NestedMenu(const char* root, const char* item, int levels) {
    // For two levels this builds item 1 with the text "in" around item 2 with the text "leaf"; the
    // two loops open and close levels - 1 items, so the tags balance.
    std::string xml = std::string("<") + root + ">";
    for (int level = 1; level < levels; ++level) xml += std::string("<") + item + " id=\"" + std::to_string(level) + "\">in";
    xml += std::string("<") + item + " id=\"" + std::to_string(levels) + "\">leaf</" + item + ">";
    for (int level = 1; level < levels; ++level) xml += std::string("</") + item + ">";
    return xml + "</" + root + ">";
}

// At the deepest level an item that would open a sub-menu stays as a plain item, and the log
// names it; what lies deeper is left out.
TEST_F(SMenuExTest, SubMenusNestAtMostThirtyTwoLevels) {
    // One level too many and 200000 levels both give a single log line, because nothing below the
    // cut is visited.
    struct Case {
        int levels;
        int built;  // levels of menus made
        int told;   // lines about a sub-menu left out
    } cases[] = {{2, 2, 0}, {kDeepestMenuLevel, kDeepestMenuLevel, 0}, {kDeepestMenuLevel + 1, kDeepestMenuLevel, 1},
                 {200000, kDeepestMenuLevel, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        SXmlDoc doc;
        ASSERT_TRUE(doc.load_string(NestedMenu("menuRoot", "menuItem", c.levels).c_str()));
        // Must exist before LoadMenu, whose warnings it gathers.
        LoggedLines log;
        SMenuEx menu;
        ASSERT_TRUE(menu.LoadMenu(doc.document_element(), owner_));
        SMenuEx* deepest = &menu;
        int built = 1;
        // Item ids equal their level, so built is both the count so far and the id to look up
        // next. With two levels, item 1 has a sub-menu and built becomes 2; item 2 has none and
        // the walk stops.
        for (SMenuEx* sub; (sub = SubMenuOf(*deepest, built)) != nullptr; deepest = sub) ++built;
        EXPECT_EQ(built, c.built);
        EXPECT_NE(deepest->GetMenuRoot()->FindChildById(built), nullptr) << "the deepest level keeps its item";
        // A cut item carries the text "in", since it was meant to hold another level; in the uncut
        // cases the last item is a "leaf" and no line is expected.
        const std::string item = "sub-menu of item " + std::to_string(built) + " \"in\"";
        const std::string bound = std::to_string(kDeepestMenuLevel) + " levels";
        EXPECT_EQ(log.Count(kLogWarning, {item, "left out", bound}), c.told);
    }
}

TEST_F(SMenuExTest, BadMenusAreRefused) {
    SMenuEx missing;
    EXPECT_FALSE(missing.LoadMenu(L"no_such_menu", owner_));
    // The -1 sets a menu that was never built apart from a dismissed one, which gives 1, or 0 with
    // TPM_RETURNCMD.
    EXPECT_EQ(missing.TrackPopupMenu(0, 10, 10, owner_), -1) << "never built";
    SMenuEx badRoot;
    EXPECT_FALSE(badRoot.LoadMenu(L"SMENUEX:menu_badroot", owner_));
    SMenuEx twice;
    EXPECT_TRUE(twice.LoadMenu(L"menu_nested", owner_));
    // An object loads one menu in its life, which is why the tests that load repeatedly make a new
    // SMenuEx each time.
    EXPECT_FALSE(twice.LoadMenu(L"menu_nested", owner_));
    EXPECT_TRUE(Received(WM_COMMAND).empty());
}

}  // namespace
}  // namespace menu_test
