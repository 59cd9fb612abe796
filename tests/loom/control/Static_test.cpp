// Static text: the lines a multi-line text breaks into and the block it measures.
#include <cwchar>
#include <string>
#include <vector>

#include "control/SStatic.h"
#include "control_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

// Records the lines instead of drawing them.
class RecordingStatic : public SStatic {
public:
    void DrawTextLine(IRenderTarget*, const wchar_t* text, int start, int count, const RECT* rect, UINT) override {
        lines.emplace_back(text + start, count);
        tops.push_back(rect->top);
    }
    std::vector<std::wstring> lines;
    std::vector<int> tops;
};

TEST_F(ControlTest, MultiLineTextBreaks) {
    TestContainer host(400, 200);
    SIZE letter{};
    host.Target()->MeasureText(L"W", 1, &letter);
    ASSERT_GT(letter.cx, 0);
    const int w = letter.cx;
    struct Case {
        const wchar_t* text;
        int width;  // of the drawing rectangle, in widths of "W"
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"WW\\nWW", 10, {L"WW", L"WW"}},           // backslash-n breaks, drawn by neither character
        {L"WW\nWW", 10, {L"WW", L"WW"}},            // so does a line feed
        {L"WWWWW", 2, {L"WW", L"WW", L"W"}},        // a long word breaks between characters
        {L"WWW", 0, {L"W", L"W", L"W"}},            // a first character always fits
        {L"W\\", 10, {L"W\\"}},                     // a lone backslash is text
        {L"WW", 10, {L"WW"}},
    };
    for (const Case& c : cases) {
        RecordingStatic text;
        text.ApplyAttribute(L"multiLines", L"1", TRUE);
        text.ApplyAttribute(L"interHeight", L"3", TRUE);
        RECT rect{0, 0, c.width * w, 200};
        text.RenderText(host.Target(), c.text, -1, &rect, DT_LEFT);
        EXPECT_EQ(text.lines, c.lines) << static_cast<int>(c.lines.size());
        for (size_t i = 1; i < text.tops.size(); ++i) EXPECT_EQ(text.tops[i] - text.tops[i - 1], letter.cy + 3);
    }
}

TEST_F(ControlTest, MultiLineMeasuresTheBlock) {
    TestContainer host(400, 200);
    SIZE letter{};
    host.Target()->MeasureText(L"A", 1, &letter);
    SIZE ww{};
    host.Target()->MeasureText(L"WW", 2, &ww);
    RecordingStatic text;
    text.ApplyAttribute(L"multiLines", L"1", TRUE);
    RECT rect{10, 20, 400, 200};
    text.RenderText(host.Target(), L"WW\nW", -1, &rect, DT_LEFT | DT_CALCRECT);
    EXPECT_TRUE(text.lines.empty());  // measuring draws nothing
    EXPECT_EQ(rect.right, 10 + ww.cx);
    EXPECT_EQ(rect.bottom, 20 + letter.cy + 5 + letter.cy);
}

// Letters that join make a word wider than its letters one by one ("ffi" drawn as one glyph): a
// line measured letter by letter would be drawn past the band's edge and lose its last letter.
TEST_F(ControlTest, MultiLineMeasuresEachLineWhole) {
    TestContainer host(400, 200);
    IRenderTarget* target = host.Target();
    const wchar_t* const text = L"traffic office affix";
    const int length = static_cast<int>(std::wcslen(text));
    SIZE whole{};
    target->MeasureText(text, length, &whole);
    int letters = 0;
    for (int i = 0; i < length; ++i) {
        SIZE one{};
        target->MeasureText(text + i, 1, &one);
        letters += one.cx;
    }
    ASSERT_GT(whole.cx, letters) << "the font joins none of these letters";
    for (int width : {letters, whole.cx - 1, whole.cx}) {
        RecordingStatic lines;
        lines.ApplyAttribute(L"multiLines", L"1", TRUE);
        RECT rect{0, 0, width, 200};
        lines.RenderText(target, text, -1, &rect, DT_LEFT);
        EXPECT_EQ(lines.lines.size(), width < whole.cx ? 2u : 1u) << width;
        for (const std::wstring& line : lines.lines) {
            SIZE drawn{};
            target->MeasureText(line.c_str(), static_cast<int>(line.size()), &drawn);
            EXPECT_LE(drawn.cx, width) << "\"" << std::string(line.begin(), line.end()) << "\" at " << width;
        }
        RECT block{0, 0, width, 0};
        lines.RenderText(target, text, -1, &block, DT_LEFT | DT_CALCRECT);
        EXPECT_LE(block.right, width);
    }
}

TEST_F(ControlTest, SingleLineDrawsTheWholeText) {
    TestContainer host(400, 200);
    RecordingStatic text;
    RECT rect{0, 0, 10, 20};
    text.RenderText(host.Target(), L"one\\ntwo", -1, &rect, DT_LEFT);
    EXPECT_EQ(text.lines, std::vector<std::wstring>{L"one\\ntwo"});
}

}  // namespace
}  // namespace control_test
