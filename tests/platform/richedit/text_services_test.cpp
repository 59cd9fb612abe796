// The text services through their messages and through real input: editing, selection,
// hit testing, right-to-left and complex scripts, password fields, limits, notifications.
#include <platform/user_hooks.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "text_field.h"

namespace richedit_test {
namespace {

class TextServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::user::useVirtualClock(1000);
        platform::user::resetInputState();
    }
    void TearDown() override { platform::user::useRealClock(); }
};

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"<not open>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void PutOnClipboard(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    wcscpy(static_cast<wchar_t*>(GlobalLock(block)), text.c_str());
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

TEST_F(TextServicesTest, TypingBackspaceDeleteAndUndo) {
    TextField field;
    field.Focus();
    field.Type(L"hello world");
    EXPECT_EQ(L"hello world", field.Text());
    EXPECT_TRUE(field.host().caretShown);
    field.Key(VK_BACK);
    EXPECT_EQ(L"hello worl", field.Text());
    field.Key(VK_HOME);
    field.Key(VK_DELETE);
    EXPECT_EQ(L"ello worl", field.Text());
    field.Key('Z', true);
    EXPECT_EQ(L"hello worl", field.Text());
    field.Key('Z', true);
    EXPECT_EQ(L"hello world", field.Text());
    field.Key('Z', true);  // the typed run goes as one step
    EXPECT_EQ(L"", field.Text());
    field.Key('Y', true);
    EXPECT_EQ(L"hello world", field.Text());
    // Tab types through its character; Ctrl+Tab, which has none, through the key.
    field.Key(VK_END);
    field.Key(VK_TAB);
    field.Key(VK_TAB, true);
    EXPECT_EQ(L"hello world\t\t", field.Text());
}

TEST_F(TextServicesTest, KeyboardSelectionAndWordMoves) {
    TextField field;
    field.Focus();
    field.SetText(L"one two three");
    field.Key(VK_HOME);
    field.Key(VK_RIGHT, true);
    EXPECT_EQ(4, field.Sel().cpMin);
    field.Key(VK_RIGHT, true, true);
    EXPECT_EQ(4, field.Sel().cpMin);
    EXPECT_EQ(8, field.Sel().cpMax);
    EXPECT_FALSE(field.host().caretShown);  // no caret over a selection
    field.Key(VK_END, false, true);
    EXPECT_EQ(13, field.Sel().cpMax);
    field.Key(VK_LEFT);  // collapses to the start
    EXPECT_EQ(4, field.Sel().cpMin);
    EXPECT_EQ(4, field.Sel().cpMax);
    field.Key(VK_END);
    field.Key(VK_LEFT, true);
    EXPECT_EQ(8, field.Sel().cpMin);
    field.Key('A', true);
    EXPECT_EQ(0, field.Sel().cpMin);
    EXPECT_EQ(13, field.Sel().cpMax);
    field.Key(VK_LEFT, false, true);
    EXPECT_EQ(12, field.Sel().cpMax);
    EXPECT_EQ(MAKELONG(0, 12), field.Send(EM_GETSEL));
    field.SetSel(0, -1);
    EXPECT_EQ(13, field.Sel().cpMax);
    field.SetSel(-1, 0);  // no selection, the caret stays
    EXPECT_EQ(field.Sel().cpMin, field.Sel().cpMax);
}

TEST_F(TextServicesTest, CutCopyPasteThroughTheClipboard) {
    TextField field;
    field.Focus();
    field.SetText(L"one two three");
    field.SetSel(4, 8);
    field.Key('X', true);
    EXPECT_EQ(L"one three", field.Text());
    EXPECT_EQ(L"two ", ClipboardText());
    field.Key(VK_END);
    field.Key('V', true);
    EXPECT_EQ(L"one threetwo ", field.Text());
    field.SetSel(0, 3);
    field.Key(VK_INSERT, true);  // Ctrl+Insert copies
    EXPECT_EQ(L"one", ClipboardText());
    EXPECT_EQ(1, field.Send(EM_CANPASTE));
    field.Send(EM_SETREADONLY, 1);
    EXPECT_EQ(0, field.Send(EM_CANPASTE));
    field.Key('V', true);
    field.Type(L"x");
    EXPECT_EQ(L"one threetwo ", field.Text());
}

TEST_F(TextServicesTest, MouseClicksDragsAndDoubleClicks) {
    TextField field;
    field.Focus();
    field.SetText(L"one two three");
    const POINT at4 = field.PosFromChar(4);
    const POINT at8 = field.PosFromChar(8);
    field.Click(at4.x + 1, 15);
    EXPECT_EQ(4, field.Sel().cpMin);
    EXPECT_EQ(4, field.Sel().cpMax);
    field.Click(at8.x + 1, 15, true);
    EXPECT_EQ(4, field.Sel().cpMin);
    EXPECT_EQ(8, field.Sel().cpMax);
    // Dragged past the right edge: the capture keeps the selection growing to the end.
    field.Drag(1, 15, 400, 15);
    EXPECT_EQ(0, field.Sel().cpMin);
    EXPECT_EQ(13, field.Sel().cpMax);
    EXPECT_FALSE(field.host().captured);
    EXPECT_EQ(nullptr, GetCapture());
    field.DoubleClick(at4.x + 3, 15);
    EXPECT_EQ(4, field.Sel().cpMin);
    EXPECT_EQ(8, field.Sel().cpMax);  // the word and its space
}

TEST_F(TextServicesTest, HitTestingFindsEveryPosition) {
    TextField field;
    field.SetText(L"Wide and narrow: iiiWWW");
    const LONG n = static_cast<LONG>(field.Text().size());
    LONG lastX = -1;
    for (LONG pos = 0; pos <= n; ++pos) {
        const POINT p = field.PosFromChar(pos);
        EXPECT_GT(p.x, lastX) << pos;
        lastX = p.x;
        // Just right of a position's caret, the position is the nearest one.
        EXPECT_EQ(pos, field.CharFromPos(p.x + 1, p.y + 5)) << pos;
    }
    EXPECT_EQ(0, field.CharFromPos(-50, 5));
    EXPECT_EQ(n, field.CharFromPos(5000, 5));
}

TEST_F(TextServicesTest, ArabicRunsRightToLeftIsShapedAndTheCaretMovesVisually) {
    TextField field;
    field.Focus();
    const std::wstring word = L"\u0645\u0631\u062D\u0628\u0627";  // marhaba
    field.SetText(word);
    // Each next character lies to the left of the one before.
    for (LONG pos = 1; pos <= 5; ++pos) EXPECT_LT(field.PosFromChar(pos).x, field.PosFromChar(pos - 1).x) << pos;
    // Left walks the word in reading order, Right back.
    field.Key(VK_HOME);
    field.Key(VK_LEFT);
    EXPECT_EQ(1, field.Sel().cpMin);
    field.Key(VK_LEFT);
    EXPECT_EQ(2, field.Sel().cpMin);
    field.Key(VK_RIGHT);
    EXPECT_EQ(1, field.Sel().cpMin);
    // Typed Arabic goes in and is read back unchanged.
    field.Key(VK_END);
    field.Type(L"\u0627\u0644");
    EXPECT_EQ(word + L"\u0627\u0644", field.Text());

    // Joined letters take other (narrower) shapes than the same letters kept apart by
    // zero-width non-joiners, which add no width themselves.
    field.SetText(L"\u0628\u0628\u0628\u0628");
    const LONG joined = field.PosFromChar(0).x - field.PosFromChar(4).x;
    field.SetText(L"\u0628\u200C\u0628\u200C\u0628\u200C\u0628");
    const LONG apart = field.PosFromChar(0).x - field.PosFromChar(7).x;
    EXPECT_GT(joined, 0);
    EXPECT_LT(joined, apart);
}

TEST_F(TextServicesTest, CaretStopsOnlyOnCharacterBoundariesInThaiAndCjk) {
    struct Case {
        std::wstring text;
        std::vector<LONG> stops;  // positions Right walks through (UTF-16 offsets)
    };
    const Case cases[] = {
        // sawatdee: the vowel marks above belong to the consonant before them
        {L"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", {1, 3, 4, 6}},
        // a character outside the basic plane is two UTF-16 units, never split
        {L"\u4E2D\U00020000\u6587", {1, 3, 4}},
        // a base letter with a combining accent
        {L"e\u0301a", {2, 3}},
    };
    for (const Case& c : cases) {
        TextField field;
        field.Focus();
        field.SetText(c.text);
        field.Key(VK_HOME);
        std::vector<LONG> stops;
        for (size_t i = 0; i < c.stops.size() + 1; ++i) {
            field.Key(VK_RIGHT);
            stops.push_back(field.Sel().cpMin);
        }
        std::vector<LONG> expected = c.stops;
        expected.push_back(c.stops.back());  // stays at the end
        EXPECT_EQ(expected, stops);
        // Clicks land on boundaries too.
        for (int x = 0; x < 120; x += 3) {
            const LONG hit = field.CharFromPos(x, 10);
            EXPECT_TRUE(hit == 0 || std::find(c.stops.begin(), c.stops.end(), hit) != c.stops.end()) << hit;
        }
        // Backspace takes one character back, whole.
        field.Key(VK_END);
        field.Key(VK_BACK);
        EXPECT_EQ(c.text.substr(0, c.text.size() - 1), field.Text());
    }
}

TEST_F(TextServicesTest, PasswordFieldsShowOnlyTheMaskAndKeepTheText) {
    HostConfig config;
    config.bits = TXTBIT_USEPASSWORD;
    config.passwordChar = L'*';
    TextField field(config);
    field.Focus();
    field.Type(L"secret");
    EXPECT_EQ(L"secret", field.Text());
    const std::vector<uint32_t> secret = field.Render();
    field.SetText(L"abcdef");
    EXPECT_EQ(secret, field.Render());  // the same six stars
    PutOnClipboard(L"kept");
    field.Key('A', true);
    field.Key('C', true);
    field.Key('X', true);
    EXPECT_EQ(L"kept", ClipboardText());  // a password never leaves the field
    EXPECT_EQ(L"abcdef", field.Text());
    EXPECT_EQ(L'*', field.Send(EM_GETPASSWORDCHAR));
}

TEST_F(TextServicesTest, MaximumLengthRefusesWhatDoesNotFit) {
    HostConfig config;
    config.maxLength = 5;
    TextField field(config);
    field.Focus();
    field.Type(L"abcdefg");
    EXPECT_EQ(L"abcde", field.Text());
    EXPECT_NE(field.host().notifications.end(),
              std::find(field.host().notifications.begin(), field.host().notifications.end(), EN_MAXTEXT));
    field.SetSel(1, 2);
    PutOnClipboard(L"XYZ");
    field.Key('V', true);
    EXPECT_EQ(L"aXcde", field.Text());  // only what fits of the pasted text
    field.SetText(L"longer than five");  // the program's text is kept whole
    EXPECT_EQ(L"longer than five", field.Text());
    field.Send(EM_EXLIMITTEXT, 0, 0);
    EXPECT_EQ(32767, field.Send(EM_GETLIMITTEXT));
    field.Send(EM_EXLIMITTEXT, 0, 2);
    field.SetText(L"");
    field.Type(L"\U0001F600\U0001F600");  // an emoji is two units: the second does not fit
    EXPECT_EQ(L"\U0001F600", field.Text());
}

TEST_F(TextServicesTest, ChangeNotificationsFollowTheEventMask) {
    TextField field;
    field.Focus();
    field.Type(L"ab");
    EXPECT_TRUE(field.host().notifications.empty());
    EXPECT_EQ(0, field.Send(EM_SETEVENTMASK, 0, ENM_CHANGE));
    EXPECT_EQ(ENM_CHANGE, field.Send(EM_GETEVENTMASK));
    field.Type(L"cd");
    field.Key(VK_BACK);
    field.SetText(L"new");
    EXPECT_EQ((std::vector<DWORD>{EN_CHANGE, EN_CHANGE, EN_CHANGE, EN_CHANGE}), field.host().notifications);
    field.host().notifications.clear();
    field.Key(VK_LEFT);  // moving changes nothing
    EXPECT_TRUE(field.host().notifications.empty());
}

TEST_F(TextServicesTest, InsetsInHimetricComeBackAsTheHostsWholePixels) {
    // The host converts whole pixels with MulDiv(pixels, 2540, 96), which rounds.
    for (int pixels : {1, 3, 7, -1, -3, -7}) {
        HostConfig config;
        const LONG himetric = MulDiv(pixels, 2540, 96);
        config.insetHimetric = RECT{himetric, himetric, 0, 0};
        TextField field(config);
        field.SetText(L"x");
        const POINT at = field.PosFromChar(0);
        EXPECT_EQ(at.x, pixels) << pixels;
        EXPECT_EQ(at.y, pixels) << pixels;
    }
}

TEST_F(TextServicesTest, TheCaretCrossesParagraphsAsOneText) {
    HostConfig config;
    config.bits = TXTBIT_MULTILINE;
    config.client = RECT{0, 0, 300, 120};
    TextField field(config);
    field.Focus();
    // Paragraphs: "alpha beta" [0,10], "" [11], "gamma" [12,17], Arabic [18,23].
    field.SetText(L"alpha beta\r\n\r\ngamma\r\n\u0645\u0631\u062d\u0628\u0627");
    const struct {
        LONG from;
        UINT vk;
        bool ctrl;
        LONG to;
    } cases[] = {
        {12, VK_LEFT, false, 11},   {11, VK_LEFT, false, 10},  {10, VK_RIGHT, false, 11},
        {17, VK_RIGHT, false, 18},  {10, VK_RIGHT, true, 11},  {12, VK_LEFT, true, 11},
        {6, VK_DOWN, false, 11},    {11, VK_DOWN, false, 12},  {14, VK_UP, false, 11},
        {14, VK_HOME, false, 12},   {14, VK_END, false, 17},   {3, VK_END, true, 23},
        {18, VK_LEFT, false, 19},   // right to left: leftwards is onwards
    };
    for (const auto& c : cases) {
        field.SetSel(c.from, c.from);
        field.Key(c.vk, c.ctrl);
        EXPECT_EQ(c.to, field.Sel().cpMin) << c.from << " key " << c.vk;
    }
    EXPECT_EQ(4, field.Send(EM_GETLINECOUNT));
    EXPECT_EQ(2, field.Send(EM_EXLINEFROMCHAR, 0, 14));
    // Lines stack: each paragraph below the one before, the Arabic one at the right.
    const POINT alpha = field.PosFromChar(0), gamma = field.PosFromChar(12), arabic = field.PosFromChar(18);
    EXPECT_GT(gamma.y, alpha.y);
    EXPECT_GT(arabic.y, gamma.y);
    EXPECT_GT(arabic.x, field.PosFromChar(23).x);
    // Clicks find the paragraph under them.
    EXPECT_EQ(12, field.CharFromPos(0, gamma.y + 3));
    // Editing one paragraph leaves the others where they were.
    field.SetSel(14, 14);
    field.Type(L"xyz");
    EXPECT_EQ(alpha.y, field.PosFromChar(0).y);
    EXPECT_EQ(arabic.y, field.PosFromChar(21).y);
    EXPECT_EQ(L"alpha beta\r\n\r\ngaxyzmma\r\n\u0645\u0631\u062d\u0628\u0627", field.Text());
    // A selection over two paragraphs is drawn in both.
    field.SetSel(8, 14);
    const std::vector<uint32_t> pixels = field.Render();
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t want = GetRValue(highlight) << 16 | GetGValue(highlight) << 8 | GetBValue(highlight);
    auto highlightedOnRow = [&](int y) {
        int count = 0;
        for (int x = 0; x < 300; ++x) count += pixels[static_cast<size_t>(y) * 300 + x] == want ? 1 : 0;
        return count;
    };
    EXPECT_GT(highlightedOnRow(alpha.y + 5), 0);
    EXPECT_GT(highlightedOnRow(gamma.y + 5), 0);
    EXPECT_EQ(highlightedOnRow(arabic.y + 5), 0);
}

TEST_F(TextServicesTest, SingleAndMultipleLines) {
    TextField single;
    single.Focus();
    single.SetText(L"first\r\nsecond");
    EXPECT_EQ(L"first", single.Text());
    single.Type(L"\r");
    EXPECT_EQ(L"first", single.Text());

    HostConfig config;
    config.bits = TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
    config.scrollBars = WS_VSCROLL;
    config.client = RECT{0, 0, 200, 60};
    TextField multi(config);
    multi.Focus();
    multi.Type(L"one\rtwo");
    EXPECT_EQ(L"one\r\ntwo", multi.Text());
    EXPECT_EQ(2, multi.Send(EM_GETLINECOUNT));
    multi.Key(VK_UP);
    EXPECT_EQ(3, multi.Sel().cpMin);
    multi.Key(VK_DOWN);
    EXPECT_EQ(7, multi.Sel().cpMin);
    // Long text wraps inside the width and scrolls to keep the caret in view.
    multi.SetText(std::wstring(400, L'w'));
    EXPECT_GT(multi.Send(EM_GETLINECOUNT), 5);
    multi.Key(VK_END, true);
    EXPECT_GT(multi.host().vPos, 0);
    EXPECT_GT(multi.host().vRangeMax, 60);
    const POINT caret = multi.host().caretPos;
    EXPECT_GE(caret.y, 0);
    EXPECT_LT(caret.y, 60);
}

TEST_F(TextServicesTest, DrawsTextAndSelectionInTheHostsColours) {
    HostConfig config;
    config.align = PFA_CENTER;
    TextField field(config);
    field.SetText(L"Hello");
    std::vector<uint32_t> pixels = field.Render();
    int minX = 1000, maxX = -1;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (pixels[y * 200 + x] != 0xFFFFFF) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        }
    }
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR(100, (minX + maxX) / 2, 4);  // centred
    field.Focus();
    field.SetSel(0, -1);
    pixels = field.Render();
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t pixel = (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), pixel), 50);
}

TEST_F(TextServicesTest, BadInputNeverBreaksTheField) {
    TextField field;
    field.Focus();
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    field.SetText(lone);
    EXPECT_EQ(3u, field.Text().size());
    field.Render();
    field.Key(VK_END);
    field.Key(VK_LEFT);
    field.Key(VK_LEFT);
    EXPECT_EQ(1, field.Sel().cpMin);
    field.Type(std::wstring(L"\x01\x02\x1b"));  // control characters are not text
    EXPECT_EQ(3u, field.Text().size());
    field.Send(EM_EXLIMITTEXT, 0, 1 << 20);
    PutOnClipboard(std::wstring(200000, L'x'));
    field.Key('V', true);
    EXPECT_EQ(200003u, field.Text().size());
    field.Key(VK_END);
    field.Type(L"y");
    EXPECT_EQ(L'y', field.Text().back());
}

}  // namespace
}  // namespace richedit_test
