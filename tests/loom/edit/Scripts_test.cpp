// Text of every script the program speaks: Arabic is shaped and runs right to left with the
// caret moving the way the arrows point; Thai, combining marks, CJK and characters outside
// the basic plane give caret positions only on character boundaries.
#include <set>

#include "edit_fixture.h"

using namespace LOOM;

namespace edit_test {
namespace {

class ScriptsTest : public EditTest {
protected:
    // The width the text takes, from the caret positions of its two ends.
    int WidthOf(SRichEdit* field, const wchar_t* text) {
        field->SetWindowText(text);
        const LONG end = static_cast<LONG>(std::wstring(text).size());
        LONG left = PosOf(field, 0).x, right = left;
        for (LONG pos = 0; pos <= end; ++pos) {
            left = std::min(left, PosOf(field, pos).x);
            right = std::max(right, PosOf(field, pos).x);
        }
        return right - left;
    }
};

TEST_F(ScriptsTest, ArabicTypedIsShapedAndRunsRightToLeft) {
    SRichEdit* field = Field(L"plain");
    Focus(field);
    const std::wstring word = L"\u0645\u0631\u062d\u0628\u0627";  // marhaba
    Type(word);
    EXPECT_EQ(Text(field), word);
    EXPECT_EQ(Sel(field).cpMin, 5);
    EXPECT_GT(PosOf(field, 0).x, PosOf(field, 5).x) << "the first letter stands at the right";
    EXPECT_GT(PosOf(field, 1).x, PosOf(field, 2).x);
    UpdateWindow(hwnd_);
    Shoot("arabic");

    // Lam and alef join into one ligature, narrower than the two letters kept apart.
    const int joined = WidthOf(field, L"\u0644\u0627");
    const int apart = WidthOf(field, L"\u0644\u200c\u0627");
    EXPECT_LT(joined, apart);
    EXPECT_GT(joined, 0);
}

TEST_F(ScriptsTest, TheArrowsMoveTheCaretTheWayTheyPoint) {
    SRichEdit* field = Field(L"plain");
    Focus(field);
    const wchar_t* arabic = L"\u0645\u0631\u062d\u0628\u0627";
    const wchar_t* mixed = L"abc \u0645\u0631\u062d\u0628\u0627";
    const struct {
        const wchar_t* text;
        LONG from;
        UINT vk;
        LONG to;
    } cases[] = {
        {arabic, 0, VK_LEFT, 1},   // leftwards is onwards in a right-to-left run
        {arabic, 3, VK_LEFT, 4},
        {arabic, 3, VK_RIGHT, 2},
        {arabic, 0, VK_RIGHT, 0},  // the right edge: nowhere to go
        {mixed, 2, VK_RIGHT, 3},   // left-to-right part
        {mixed, 2, VK_LEFT, 1},
    };
    for (const auto& c : cases) {
        field->SetWindowText(c.text);
        SetSel(field, c.from, c.from);
        const int before = PosOf(field, c.from).x;
        Press(c.vk);
        EXPECT_EQ(Sel(field).cpMin, c.to) << c.from << " " << c.vk;
        if (c.to != c.from) {
            // Whatever the logical step, the caret went the arrow's way on the screen.
            const int after = PosOf(field, c.to).x;
            if (c.vk == VK_LEFT) EXPECT_LT(after, before) << c.from;
            else EXPECT_GT(after, before) << c.from;
        }
    }
}

TEST_F(ScriptsTest, CaretPositionsFallOnCharacterBoundaries) {
    SRichEdit* field = Field(L"plain");
    Focus(field);
    const struct {
        const char* what;
        const wchar_t* text;
        std::set<LONG> stops;  // every caret position the arrows reach, in UTF-16 units
    } cases[] = {
        {"Thai marks stay with their consonant", L"\u0e17\u0e35\u0e48\u0e19\u0e35\u0e48", {0, 3, 6}},
        {"a combining accent", L"e\u0301x", {0, 2, 3}},
        {"CJK characters one by one", L"\u4e2d\u6587\u5b57", {0, 1, 2, 3}},
        {"a character outside the basic plane counts two units", L"a\U0001F600b", {0, 1, 3, 4}},
        {"Hangul syllables", L"\ud55c\uad6d", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        field->SetWindowText(c.text);
        const LONG end = *c.stops.rbegin();
        SetSel(field, 0, 0);
        std::set<LONG> reached{0};
        for (int i = 0; i < 10; ++i) {
            Press(VK_RIGHT);
            reached.insert(Sel(field).cpMin);
        }
        EXPECT_EQ(reached, c.stops) << c.what;
        EXPECT_EQ(*reached.rbegin(), end) << c.what;
        // Clicks anywhere along the text land on the same boundaries.
        const POINT start = PointAt(field, 0);
        for (int x = start.x - 3; x < start.x + 80; x += 2) {
            POINTL at{x, start.y};
            const LONG hit = static_cast<LONG>(field->SendTextMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)));
            EXPECT_TRUE(c.stops.count(hit)) << c.what << " x=" << x << " hit " << hit;
        }
        // Backspace takes a whole character outside the basic plane.
        SetSel(field, end, end);
        Press(VK_BACK);
        EXPECT_LT(Text(field).size(), std::wstring(c.text).size()) << c.what;
    }
}

}  // namespace
}  // namespace edit_test
