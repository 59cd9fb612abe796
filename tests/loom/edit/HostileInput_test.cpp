// Input meant to break a field: a huge paste, halves of surrogate pairs, control characters,
// and rich text that is not rich text. The field stays whole and answers.
#include <platform/user_hooks.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "edit_fixture.h"

using namespace LOOM;

namespace edit_test {
namespace {

class HostileInputTest : public EditTest {
protected:
    std::string WriteFile(const char* name, const std::string& bytes) {
        const std::string path = std::string(HARLUNE_EDIT_SHOTS_DIR "/") + name;
        std::filesystem::create_directories(HARLUNE_EDIT_SHOTS_DIR);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }
};

TEST_F(HostileInputTest, AHugePasteStopsAtTheLimit) {
    SRichEdit* plain = Field(L"plain");
    SRichEdit* multi = Field(L"multi");
    std::wstring huge(1000000, L'x');
    for (size_t i = 999; i < huge.size(); i += 1000) huge[i] = L'\n';
    SetClipboardText(huge);
    Focus(plain);
    Press('V', true);
    EXPECT_EQ(Text(plain).size(), 999u) << "one line of it";

    multi->SendTextMessage(EM_EXLIMITTEXT, 0, 200000);
    Focus(multi);
    Press('V', true);
    const std::wstring text = Text(multi);
    EXPECT_GE(text.size(), 200000u - 400);
    EXPECT_LE(text.size(), 200000u + 400) << "CR LF counted once in the limit";
    Press(VK_END, true);
    Type(L"end");
    Press(VK_HOME, true);
    Press(VK_NEXT);
    EXPECT_GT(multi->GetScrollPos(TRUE), 0);
}

TEST_F(HostileInputTest, SurrogateHalvesAndControlCharacters) {
    SRichEdit* field = Field(L"plain");
    Focus(field);
    // A high half that is never completed, a low half alone, then a whole pair typed as two.
    Type(std::wstring{static_cast<wchar_t>(0xD800), L'a', static_cast<wchar_t>(0xDC00), L'b',
                      static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)});
    EXPECT_EQ(Text(field), L"ab\U0001F600");
    // Control characters typed are not text.
    for (wchar_t c = 1; c < 32; ++c) {
        if (c != L'\t' && c != L'\r' && c != L'\n' && c != 8 && c != 27) Type(std::wstring(1, c));
    }
    EXPECT_EQ(Text(field), L"ab\U0001F600");

    // Given by the program they are kept (up to the first line end) and drawn.
    const std::wstring odd{L'a', static_cast<wchar_t>(0xDFFF), L'\x01', L'\x7f', static_cast<wchar_t>(0xD800), L'z'};
    field->SetWindowText(odd.c_str());
    EXPECT_EQ(Text(field), odd);
    UpdateWindow(hwnd_);
    Pump();
    Press(VK_END);
    Press(VK_LEFT, false, true);
    Press(VK_LEFT, false, true);
    Press(VK_BACK);
    EXPECT_EQ(Text(field).size(), 4u);
    field->SetWindowText(L"zero\0after");
    EXPECT_EQ(Text(field), L"zero");
}

TEST_F(HostileInputTest, RichTextThatIsNotRichText) {
    SRichEdit* field = Field(L"multi");
    const struct {
        const char* what;
        std::string bytes;
        const wchar_t* text;
    } cases[] = {
        {"plain rich text", "{\\rtf1\\ansi Hello \\b world\\b0\\par next}", L"Hello world\r\nnext"},
        {"unbalanced groups", "{\\rtf1 a{b{c", L"abc"},
        {"closing too often", "{\\rtf1 a}}}}b", L"ab"},
        {"deep nesting", "{\\rtf1 " + std::string(100000, '{') + "deep", L"deep"},
        {"a huge binary run", "{\\rtf1 x\\bin999999999 ", L"x"},
        {"a truncated escape", "{\\rtf1 y\\'", L"y"},
        {"bytes that are not text", std::string("\xff\xfe\x00\x01{\\rtf1\x80\x81 z}", 13), nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = WriteFile("hostile.rtf", c.bytes);
        field->SetWindowText(L"before");
        field->ApplyAttribute(L"rtf", Wide(path).c_str(), FALSE);
        if (c.text) EXPECT_EQ(Text(field), c.text) << c.what;
        UpdateWindow(hwnd_);
        Pump();
    }
    // Nothing to read: the text stays.
    field->SetWindowText(L"kept");
    field->ApplyAttribute(L"rtf", L"/no/such/file.rtf", FALSE);
    EXPECT_EQ(Text(field), L"kept");
    field->ApplyAttribute(L"rtf", L"RTF:no_such_resource", FALSE);
    EXPECT_EQ(Text(field), L"kept");
}

}  // namespace
}  // namespace edit_test
