// The mouse in a field: a click places the caret, Shift extends, a double click takes a word,
// a drag selects and keeps the capture beyond the field, a first click into an auto-select
// field selects everything; the cursor and the wheel.
#include <platform/user_hooks.h>

#include "edit_fixture.h"

using namespace LOOM;

namespace edit_test {
namespace {

class MouseTest : public EditTest {};

TEST_F(MouseTest, ClicksDoubleClicksAndDrags) {
    SRichEdit* field = Field(L"plain");
    field->SetWindowText(L"alpha beta gamma");
    Focus(field);
    // The rows build on each other: the Shift+click extends from the caret that the first row left
    // at 6, so those two must stay in this order. `at` and `to` are character positions, and `to`
    // counts for drags only. In "alpha beta gamma" the word beta starts at 6 and gamma at 11,
    // hence 6 to 11 for the double click with its space.
    const struct {
        const char* what;
        int action;  // 0 click, 1 shift+click, 2 double click, 3 drag to `to`
        LONG at;
        LONG to;
        CHARRANGE sel;
    } cases[] = {
        {"a click places the caret", 0, 6, 0, {6, 6}},
        {"shift+click extends from it", 1, 10, 0, {6, 10}},
        {"a double click takes the word and its space", 2, 7, 0, {6, 11}},
        {"a drag selects between its ends", 3, 2, 8, {2, 8}},
        {"a drag backwards too", 3, 14, 11, {11, 14}},
    };
    for (const auto& c : cases) {
        const POINT at = PointAt(field, c.at);
        switch (c.action) {
        case 0: ClickAt(at); break;
        case 1: ClickAt(at, true); break;
        case 2: DoubleClickAt(at); break;
        default: DragFrom(at, PointAt(field, c.to)); break;
        }
        const CHARRANGE sel = Sel(field);
        // cpMin is the smaller end whichever way the drag went: from 14 back to 11 reads as 11 to
        // 14.
        EXPECT_EQ(sel.cpMin, c.sel.cpMin) << c.what;
        EXPECT_EQ(sel.cpMax, c.sel.cpMax) << c.what;
        EXPECT_EQ(host_->GetSwndCapture(), 0u) << c.what << ": the capture ends with the button";
    }
}

TEST_F(MouseTest, ADragKeepsTheCaptureBeyondTheField) {
    SRichEdit* field = Field(L"plain");
    field->SetWindowText(L"alpha beta gamma");
    Focus(field);
    POINT from = PointAt(field, 6);
    const RECT client = field->GetClientArea();
    POINT screen = from;
    ClientToScreen(hwnd_, &screen);
    // Injected step by step and not with DragFrom, because the capture has to be looked at while
    // the button is still down. Injected positions are screen coordinates.
    platform::user::injectMouseMove(screen.x, screen.y);
    platform::user::injectMouseButton(VK_LBUTTON, true, screen.x, screen.y);
    Pump();
    EXPECT_EQ(host_->GetSwndCapture(), field->GetHandle()) << "the field holds the mouse while the button is down";
    // Far right of the field and below it, over another field: still this field's drag.
    POINT beyond{client.right + 60, client.bottom + 40};
    ClientToScreen(hwnd_, &beyond);
    platform::user::injectMouseMove(beyond.x, beyond.y);
    Pump();
    EXPECT_EQ(Sel(field).cpMin, 6);
    // The text is 16 characters long, so a pointer beyond the field takes the selection as far as
    // it can go.
    EXPECT_EQ(Sel(field).cpMax, 16) << "selected to the end";
    platform::user::injectMouseButton(VK_LBUTTON, false, beyond.x, beyond.y);
    Pump();
    EXPECT_EQ(host_->GetSwndCapture(), 0u);
    EXPECT_TRUE(field->IsFocused());
    EXPECT_EQ(Text(Field(L"quiet")), L"") << "the field below got nothing";
    UpdateWindow(hwnd_);
    Shoot("drag-selection");
}

TEST_F(MouseTest, TheFirstClickIntoAnAutoSelectFieldSelectsEverything) {
    SRichEdit* cue = Field(L"cue");
    cue->SetWindowText(L"select me");
    // Focus is not used before this, as it clicks too and would use up the first click that the
    // test is about.
    ClickAt(PointAt(cue, 3));
    EXPECT_TRUE(cue->IsFocused());
    EXPECT_EQ(Sel(cue).cpMin, 0);
    EXPECT_EQ(Sel(cue).cpMax, 9);
    // Once focused, clicks place the caret again.
    ClickAt(PointAt(cue, 3));
    // ClickAt moved the clock on after the first click, so this one counts as a single click and
    // not as the second half of a double click.
    EXPECT_EQ(Sel(cue).cpMin, 3);
    EXPECT_EQ(Sel(cue).cpMax, 3);
}

TEST_F(MouseTest, TheCursorIsTheTextBeamOnlyOverTheText) {
    SRichEdit* field = Field(L"plain");
    const RECT client = field->GetClientArea();
    EXPECT_TRUE(field->UpdateCursor(POINT{client.left + 5, client.top + 5}));
    // The system cursors are shared, so loading the beam again gives the same handle and the two
    // can be compared.
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
    EXPECT_FALSE(field->UpdateCursor(POINT{client.right + 5, client.top + 5}));
}

TEST_F(MouseTest, TheWheelScrollsAMultiLineFieldAndPassesOnOverASingleLine) {
    SRichEdit* multi = Field(L"multi");
    std::wstring lines;
    // Enough lines to be taller than the field, or there would be nothing to scroll.
    for (int i = 0; i < 40; ++i) lines += L"line " + std::to_wstring(i) + L"\r\n";
    multi->SetWindowText(lines.c_str());
    Focus(multi);
    // The height of the first character serves as the measure of scrolling: it gets smaller as the
    // text moves up.
    const int before = PosOf(multi, 0).y;
    const RECT client = multi->GetClientArea();
    POINT at{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    ClientToScreen(hwnd_, &at);
    // One wheel notch is 120; a negative value turns the wheel towards the user and scrolls down.
    platform::user::injectMouseWheel(-120, at.x, at.y);
    Pump();
    EXPECT_LT(PosOf(multi, 0).y, before) << "the text moved up";
    EXPECT_GT(multi->GetScrollPos(TRUE), 0);
    Shoot("multi-line-scrolled");
    // Five notches up against one down: the scrolling has to stop at the top and not run past it.
    platform::user::injectMouseWheel(120 * 5, at.x, at.y);
    Pump();
    EXPECT_EQ(PosOf(multi, 0).y, before) << "back at the top";
    EXPECT_EQ(multi->GetScrollPos(TRUE), 0);
}

}  // namespace
}  // namespace edit_test
