// What a field shows and reports: password masking, the cue text, change notifications, the
// length limit and the centred single line.
#include "edit_fixture.h"

using namespace LOOM;

namespace edit_test {
namespace {

// Pixels are 0xAARRGGBB; colour values of attributes keep red in the low byte.
constexpr DWORD kCueRed = 0xFF0000;
constexpr DWORD kBluePixel = 0x0000FF;
constexpr DWORD kEnChange = 0x300;

class FieldsTest : public EditTest {};

TEST_F(FieldsTest, PasswordFieldsShowOnlyTheMaskAndGiveTheirTextBack) {
    SRichEdit* field = Field(L"password");
    Focus(field);
    Type(L"WWWWW");
    EXPECT_EQ(Text(field), L"WWWWW");
    // Compared without the focus: no caret, no selection.
    Focus(Field(L"plain"));
    UpdateWindow(hwnd_);
    Pump();
    const RECT area = field->GetClientArea();
    const std::vector<DWORD> wide = PixelsOf(area);
    field->SetWindowText(L"iiiii");
    UpdateWindow(hwnd_);
    Pump();
    EXPECT_EQ(Text(field), L"iiiii");
    EXPECT_EQ(PixelsOf(area), wide) << "five W and five i look alike: both are five masks";
    Shoot("password");
    Focus(field);

    // Nothing of a password leaves the field through the clipboard.
    SetClipboardText(L"before");
    Press('A', true);
    Press('C', true);
    Press('X', true);
    EXPECT_EQ(ClipboardText(), L"before");
    EXPECT_EQ(Text(field), L"iiiii");
}

TEST_F(FieldsTest, TheCueTextShowsOnlyWhileEmptyAndUnfocused) {
    SRichEdit* cue = Field(L"cue");
    SRichEdit* rich = Field(L"rich");
    const RECT cueArea = cue->GetClientArea();
    const RECT richArea = rich->GetClientArea();
    UpdateWindow(hwnd_);
    Pump();
    EXPECT_GT(CountPixels(cueArea, kCueRed), 20) << "empty and unfocused: the hint shows";
    EXPECT_EQ(CountPixels(richArea, kCueRed), 0) << "a rich edit has no hint";
    Shoot("cue-unfocused");

    Focus(cue);
    UpdateWindow(hwnd_);
    Pump();
    EXPECT_EQ(CountPixels(cueArea, kCueRed), 0) << "focused: no hint";

    Type(L"x");
    Focus(Field(L"plain"));
    UpdateWindow(hwnd_);
    Pump();
    EXPECT_EQ(CountPixels(cueArea, kCueRed), 0) << "not empty: no hint";

    cue->SetWindowText(L"");
    UpdateWindow(hwnd_);
    Pump();
    EXPECT_GT(CountPixels(cueArea, kCueRed), 20) << "empty again";

    // A new cue text and colour through the attributes.
    EXPECT_EQ(cue->ApplyAttribute(L"cueColor", L"", FALSE), E_FAIL);
    EXPECT_EQ(static_cast<SEdit*>(cue)->GetCueColor() & 0xFFFFFF, RGB(255, 0, 0));
    EXPECT_EQ(cue->ApplyAttribute(L"cueColor", L"#0000ff", FALSE), S_OK);
    UpdateWindow(hwnd_);
    Pump();
    EXPECT_EQ(CountPixels(cueArea, kCueRed), 0);
    EXPECT_GT(CountPixels(cueArea, kBluePixel), 20);
}

TEST_F(FieldsTest, ChangesAreNotifiedOnlyWhenAsked) {
    SRichEdit* plain = Field(L"plain");
    SRichEdit* quiet = Field(L"quiet");
    Focus(plain);
    Type(L"abc");
    Press(VK_BACK);
    EXPECT_EQ(Notifications(L"plain", kEnChange), 4);
    Focus(quiet);
    Type(L"abc");
    Press(VK_BACK);
    EXPECT_EQ(Text(quiet), L"ab");
    EXPECT_EQ(Notifications(L"quiet", kEnChange), 0);

    // Switched at run time through the attribute.
    quiet->ApplyAttribute(L"notifyChange", L"1", FALSE);
    Type(L"d");
    EXPECT_EQ(Notifications(L"quiet", kEnChange), 1);
    plain->ApplyAttribute(L"notifyChange", L"0", FALSE);
    Focus(plain);
    Type(L"d");
    EXPECT_EQ(Notifications(L"plain", kEnChange), 4);
}

TEST_F(FieldsTest, TheLengthLimit) {
    SRichEdit* field = Field(L"limited");
    Focus(field);
    Type(L"abcdefg");
    EXPECT_EQ(Text(field), L"abcde") << "typing stops at maxBuf";

    // A text set by the program is kept whole and raises the limit to its length.
    field->SetWindowText(L"0123456789");
    EXPECT_EQ(Text(field), L"0123456789");
    EXPECT_EQ(field->GetMaxLength(), 10u);
    SetSel(field, 10, 10);
    Type(L"x");
    EXPECT_EQ(Text(field), L"0123456789");
    Press(VK_BACK);
    Type(L"x");
    EXPECT_EQ(Text(field), L"012345678x");
    // Characters outside the basic plane count twice, as the limit counts UTF-16 units.
    field->SetWindowText(L"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600");
    EXPECT_EQ(field->GetMaxLength(), 12u);

    EXPECT_EQ(field->SendTextMessage(EM_EXLIMITTEXT, 0, 0), 1);
    EXPECT_EQ(field->GetMaxLength(), 32767u) << "0 restores the default";
    field->ApplyAttribute(L"maxBuf", L"0", FALSE);
    EXPECT_EQ(field->GetMaxLength(), 0u) << "maxBuf 0 stays 0";
    field->SetWindowText(L"");
    Type(L"abc");
    EXPECT_EQ(Text(field), L"");
}

TEST_F(FieldsTest, ASingleLineIsCentredEvenInAFieldLowerThanItsFont) {
    SRichEdit* field = Field(L"plain");
    field->SetWindowText(L"Centre");
    // The line's top for a client height: (height - line height) / 2 below the client's top.
    auto lineTop = [&](int height) {
        RECT r{10, 10, 310, 10 + height};
        field->Move(&r);
        Pump();
        return PosOf(field, 0).y - field->GetClientArea().top;
    };
    const int tall = lineTop(60);
    const int lineHeight = 60 - 2 * tall;
    ASSERT_GT(lineHeight, 12);
    ASSERT_LT(lineHeight, 30);
    for (int height : {40, 29, 20, 8}) {
        const int top = lineTop(height);
        EXPECT_NEAR(top, (height - lineHeight) / 2, 1) << height;
        if (height < lineHeight) EXPECT_LT(top, 0) << "a field lower than its font: negative insets";
    }
}

}  // namespace
}  // namespace edit_test
