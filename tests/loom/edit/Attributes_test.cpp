// How a field reads its attributes: style bits that only "0" turns off, flags that take the
// lowest bit of a number, the keyword attributes, and what the text host reports from them.
#include "control/STextHost.h"
#include "edit_fixture.h"

using namespace LOOM;

namespace edit_test {
namespace {

// A field outside any window tree, to read its stored options.
class Probe : public SEdit {
public:
    using SRichEdit::HasFlag;
    using SRichEdit::kFlagAutoSel;
    using SRichEdit::kFlagNotifyChange;
    using SRichEdit::kFlagRich;
    using SRichEdit::kFlagWantTab;
    using SRichEdit::kFlagWordWrap;
    RECT Insets() const { return insetPixels_; }
    wchar_t PasswordChar() const { return passwordChar_; }
};

class AttributesTest : public EditTest {};

// For these attributes the text is not read as a boolean: "false" switches multiLines on just as
// "1" does, and "0" is what clears the bit.
TEST_F(AttributesTest, StyleBitsTurnOffOnlyForZero) {
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        DWORD bit;
        bool on;
    } cases[] = {
        {L"multiLines", L"false", ES_MULTILINE, true},  {L"multiLines", L"0", ES_MULTILINE, false},
        {L"password", L"1", ES_PASSWORD, true},         {L"readOnly", L"true", ES_READONLY, true},
        {L"wantReturn", L"yes", ES_WANTRETURN, true},   {L"number", L"1", ES_NUMBER_FIELD, true},
        {L"hscrollBar", L"1", WS_HSCROLL, true},        {L"vscrollBar", L"1", WS_VSCROLL, true},
        {L"autoHscroll", L"0", ES_AUTOHSCROLL, false},  {L"autoVscroll", L"", ES_AUTOVSCROLL, true},
    };
    for (const auto& c : cases) {
        // A new field for each case, so that a bit set by one attribute cannot satisfy the check
        // of the next. Attach takes over the reference the new object starts with.
        SRefPtr<Probe> probe;
        probe.Attach(new Probe);
        probe->ApplyAttribute(c.name, c.value, TRUE);
        EXPECT_EQ((probe->GetEditStyle() & c.bit) != 0, c.on) << c.bit;
    }
    SRefPtr<Probe> probe;
    probe.Attach(new Probe);
    EXPECT_EQ(probe->GetEditStyle(), static_cast<DWORD>(ES_AUTOHSCROLL)) << "the default style word";
    probe->ApplyAttribute(L"style", L"0x1004", TRUE);
    // The new word lacks ES_AUTOHSCROLL, which was set by default, so an exact match proves that
    // nothing of the old word was merged in.
    EXPECT_EQ(probe->GetEditStyle(), 0x1004u) << "style replaces the whole word";
    probe->ApplyAttribute(L"align", L"center", TRUE);
    // ES_LEFT is 0, so adding it to the style changes nothing and the ES_CENTER from the line
    // before remains.
    probe->ApplyAttribute(L"align", L"left", TRUE);
    EXPECT_TRUE(probe->GetEditStyle() & ES_CENTER) << "align never clears a bit";
}

// The flags are read by different rules, and the cases mix them on purpose. rich and wordWrap take
// a number and look at its lowest bit: "true" is no number and counts as off, 2 is off, 0x3 is on.
// wantTab understands words, so "false" is off and "yes" is on. notifyChange, like the style bits,
// stays on for "false".
TEST_F(AttributesTest, FlagsAndKeywords) {
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        DWORD flag;
        bool on;
    } cases[] = {
        {L"rich", L"true", Probe::kFlagRich, false},  // not a number
        {L"rich", L"1", Probe::kFlagRich, true},
        {L"rich", L"2", Probe::kFlagRich, false},  // the lowest bit
        {L"wordWrap", L"0x3", Probe::kFlagWordWrap, true},
        {L"wantTab", L"false", Probe::kFlagWantTab, false},
        {L"wantTab", L"0", Probe::kFlagWantTab, false},
        {L"wantTab", L"yes", Probe::kFlagWantTab, true},
        {L"notifyChange", L"false", Probe::kFlagNotifyChange, true},  // only "0" is off
        {L"notifyChange", L"0", Probe::kFlagNotifyChange, false},
        {L"autoSel", L"0", Probe::kFlagAutoSel, false},
    };
    for (const auto& c : cases) {
        SRefPtr<Probe> probe;
        probe.Attach(new Probe);
        probe->ApplyAttribute(c.name, c.value, TRUE);
        EXPECT_EQ(probe->HasFlag(c.flag) != 0, c.on);
    }
    SRefPtr<Probe> probe;
    probe.Attach(new Probe);
    EXPECT_FALSE(probe->HasFlag(Probe::kFlagRich)) << "a plain edit is not rich";
    EXPECT_TRUE(probe->HasFlag(Probe::kFlagAutoSel)) << "and selects all on focus";
    // Hexadecimal is accepted for the length limit too: 0x10 is 16.
    probe->ApplyAttribute(L"maxBuf", L"0x10", TRUE);
    EXPECT_EQ(probe->GetMaxLength(), 16u);
    // Just the first character of the text is taken.
    probe->ApplyAttribute(L"passwordChar", L"#x", TRUE);
    EXPECT_EQ(probe->PasswordChar(), L'#');
    probe->ApplyAttribute(L"inset", L"1,2,3,4", TRUE);
    // The second inset is laid over the first, 1,2,3,4, in the order left, top, right, bottom. "x"
    // and the empty field are skipped but still hold their place, so 8 reaches the bottom and the
    // result is 5,2,3,8.
    probe->ApplyAttribute(L"inset", L"5,x,,8", TRUE);
    EXPECT_EQ(probe->Insets().left, 5);
    EXPECT_EQ(probe->Insets().top, 2) << "a field that does not parse keeps its value";
    EXPECT_EQ(probe->Insets().right, 3);
    EXPECT_EQ(probe->Insets().bottom, 8);
    EXPECT_EQ(probe->ApplyAttribute(L"cueColor", L"", TRUE), E_FAIL);
    // An edit answers to the names of its base classes as well, while its tag is its own name
    // alone.
    EXPECT_TRUE(probe->IsClassName(L"edit"));
    EXPECT_TRUE(probe->IsClassName(L"richedit"));
    EXPECT_TRUE(probe->IsClassName(L"div"));
    EXPECT_STREQ(probe->GetClassTag(), L"edit");
}

// Sets attributes on a field, then asks the text host for what it derives from them. Both results
// are compared as whole words, so an unexpected extra bit fails a case as surely as a missing one.
TEST_F(AttributesTest, TheHostReportsPropertyBitsAndScrollBarsFromTheAttributes) {
    const struct {
        const char* what;
        // Up to two name and value pairs; an unused pair stays null and is skipped when they are
        // applied.
        const wchar_t* attrs[2][2];
        DWORD bits;
        // The host passes on part of the style word: ES_MULTILINE and ES_READONLY are set in two
        // of the cases yet must not show up here. They are reported through the property bits
        // instead.
        DWORD scrollBars;
    } cases[] = {
        {"a plain edit", {{nullptr, nullptr}, {nullptr, nullptr}},
         TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION | TXTBIT_AUTOWORDSEL, ES_AUTOHSCROLL},
        {"a password", {{L"password", L"1"}, {L"rich", L"1"}},
         TXTBIT_RICHTEXT | TXTBIT_USEPASSWORD | TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION | TXTBIT_AUTOWORDSEL,
         ES_AUTOHSCROLL},
        {"multi-line with a bar", {{L"multiLines", L"1"}, {L"vscrollBar", L"1"}},
         TXTBIT_MULTILINE | TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION | TXTBIT_AUTOWORDSEL,
         ES_AUTOHSCROLL | WS_VSCROLL},
        {"read-only numbers", {{L"readOnly", L"1"}, {L"number", L"1"}},
         TXTBIT_READONLY | TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION | TXTBIT_AUTOWORDSEL,
         ES_AUTOHSCROLL | 0x2000},
        {"wrapping, no word selection", {{L"wordWrap", L"1"}, {L"autoWordSel", L"0"}},
         TXTBIT_WORDWRAP | TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION, ES_AUTOHSCROLL},
    };
    for (const auto& c : cases) {
        SRefPtr<Probe> probe;
        probe.Attach(new Probe);
        for (const auto& attr : c.attrs) {
            if (attr[0]) probe->ApplyAttribute(attr[0], attr[1], TRUE);
        }
        STextHost* host = new STextHost;
        // Counts the test's own use of the host; the first of the two releases at the end of the
        // loop can then not destroy it too early.
        host->AddRef();
        ASSERT_TRUE(host->Init(probe));
        DWORD bits = 0, bars = 0;
        // The mask asks for each property bit, so none is filtered out before the comparison.
        host->TxGetPropertyBits(0xFFFFFFFF, &bits);
        host->TxGetScrollBars(&bars);
        EXPECT_EQ(bits, c.bits) << c.what;
        EXPECT_EQ(bars, c.scrollBars) << c.what;
        LONG accel = 0;
        host->TxGetAcceleratorPos(&accel);
        EXPECT_EQ(accel, -1);
        // Starts from the opposite value, so the check fails if the host leaves the variable
        // alone.
        TXTBACKSTYLE back = TXTBACK_OPAQUE;
        host->TxGetBackStyle(&back);
        EXPECT_EQ(back, TXTBACK_TRANSPARENT);
        void* unknown = nullptr;
        // The host implements the ITextHost side; ITextServices belongs to the text engine it
        // serves, so asking for it must be refused.
        EXPECT_EQ(host->QueryInterface(IID_ITextServices, &unknown), E_NOINTERFACE);
        EXPECT_EQ(host->QueryInterface(IID_ITextHost, &unknown), S_OK);
        // Two releases for two references: the AddRef above and the one that the successful
        // QueryInterface handed out.
        host->Release();
        host->Release();
    }
}

}  // namespace
}  // namespace edit_test
