/*
 * Checks how translators are loaded, ordered and queried, and that the application's
 * TranslateString reaches the manager set on it. LoadLanguage turns a resource of the test program
 * into a translator, the tests install it in a manager, and Translate turns the manager's size
 * protocol into a string that can be compared. Whoever loads a translator must release it,
 * installed or not. What a manager answers depends on its current language and on the order of
 * installation.
 */
#include <cstring>
#include <string>

#include "STranslator.h"
#include "STranslatorMgr.h"
#include "SXml.h"
#include "app_fixture.h"

namespace app_test {
namespace {

using LOOM::ITranslator;
using LOOM::ITranslatorMgr;

// A translator loaded from a TRANSLATOR resource of the program.
ITranslator* LoadLanguage(ITranslatorMgr* mgr, const wchar_t* name) {
    ITranslator* translator = nullptr;
    EXPECT_TRUE(mgr->CreateTranslator(&translator));
    HRSRC found = FindResourceW(nullptr, name, L"TRANSLATOR");
    EXPECT_NE(found, nullptr) << name;
    LOOM::SXmlDoc doc;
    EXPECT_TRUE(doc.LoadBuffer(LockResource(LoadResource(nullptr, found)), SizeofResource(nullptr, found)));
    pugi::xml_node language = LOOM::XmlChild(doc, L"language");
    // The parsed document ends with this function, so the translator has to work without it once
    // Load returns.
    EXPECT_TRUE(translator->Load(&language, LOOM::kTranslatorLoadXml));
    return translator;
}

// Positive results count the terminator, so "Email Login" returns 12 and yields 11 characters.
// Zero means no translation and a negative result a buffer that is too small; each gets its own
// marker text, so a failed comparison shows which one happened.
std::wstring Translate(ITranslatorMgr* mgr, const wchar_t* source, const wchar_t* context) {
    wchar_t buffer[64];
    int n = mgr->Translate(source, context, buffer, 64);
    return n > 0 ? std::wstring(buffer, static_cast<size_t>(n - 1)) : std::wstring(n == 0 ? L"<none>" : L"<small>");
}

class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LOOM::CreateTranslatorMgr(&mgr_)); }
    void TearDown() override { mgr_->Release(); }
    ITranslatorMgr* mgr_ = nullptr;
};

TEST_F(TranslatorTest, ContextsFallBackToTheEmptyContext) {
    ITranslator* en = LoadLanguage(mgr_, L"lang_en");
    ASSERT_TRUE(mgr_->InstallTranslator(en));
    // The named context is searched first and the empty one after it. With dlg_login the first
    // case finds "Email Login" at once, while dlg_main lacks the key and falls back to "Log in by
    // e-mail".
    struct Case {
        const wchar_t* source;
        const wchar_t* context;
        std::wstring text;
    } cases[] = {
        {L"email_login", L"dlg_login", L"Email Login"},
        {L"email_login", L"dlg_main", L"Log in by e-mail"},  // only the empty context has it there
        {L"email_login", L"", L"Log in by e-mail"},
        {L"ok", L"dlg_login", L"OK"},
        {L"anon", L"dlg_main", L"<none>"},
        {L"Email_Login", L"dlg_login", L"<none>"},            // keys compare exactly
        {L"", L"dlg_login", L"<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Translate(mgr_, c.source, c.context), c.text) << c.source << "/" << c.context;
    en->Release();
}

TEST_F(TranslatorTest, TheSizeProtocol) {
    ITranslator* en = LoadLanguage(mgr_, L"lang_en");
    ASSERT_TRUE(mgr_->InstallTranslator(en));
    // A null buffer of size 0 asks for the room needed: 11 characters and the terminator make 12.
    EXPECT_EQ(mgr_->Translate(L"email_login", L"dlg_login", nullptr, 0), 12);
    wchar_t exact[12];
    EXPECT_EQ(mgr_->Translate(L"email_login", L"dlg_login", exact, 12), 12);
    EXPECT_STREQ(exact, L"Email Login");
    wchar_t small[11];
    // The pattern shows whether a failed call touches the buffer: one element short, Translate
    // returns -1 and the first character is still '#'.
    std::wmemset(small, L'#', 11);
    EXPECT_EQ(mgr_->Translate(L"email_login", L"dlg_login", small, 11), -1);
    EXPECT_EQ(small[0], L'#');
    EXPECT_EQ(mgr_->Translate(L"", L"dlg_login", nullptr, 0), 0);
    en->Release();
}

TEST_F(TranslatorTest, InstallRulesAndTheNewestFirst) {
    ITranslator* de = LoadLanguage(mgr_, L"lang_de");
    ITranslator* en = LoadLanguage(mgr_, L"lang_en");
    ITranslator* en2 = LoadLanguage(mgr_, L"lang_en2");
    // Loaded from the same resource as en, so it is a separate object with the same identifier.
    ITranslator* enAgain = LoadLanguage(mgr_, L"lang_en");

    ASSERT_TRUE(mgr_->InstallTranslator(en));  // a fresh manager adopts the language
    wchar_t language[LOOM::kLanguageNameChars];
    mgr_->GetLanguage(language);
    EXPECT_STREQ(language, L"en");
    EXPECT_FALSE(mgr_->InstallTranslator(de));       // another language
    EXPECT_FALSE(mgr_->InstallTranslator(enAgain));  // the same identifier
    ASSERT_TRUE(mgr_->InstallTranslator(en2));
    EXPECT_EQ(Translate(mgr_, L"anon", L"dlg_login"), L"Guest");        // the newest answers first
    // en2 is asked first but has no answer here, so the search goes on to en.
    EXPECT_EQ(Translate(mgr_, L"email_login", L"dlg_login"), L"Email Login");  // then the older one

    LOGFONTW font = {};
    // Unlike messages, fonts are not searched down the list: the answer comes from en2 alone, and
    // en's font shows only after en2 is uninstalled.
    ASSERT_TRUE(mgr_->GetFontOverride(L"default", &font));  // only the first in the list
    EXPECT_STREQ(font.lfFaceName, L"Second Face");
    EXPECT_EQ(font.lfCharSet, 0);

    EXPECT_TRUE(mgr_->UninstallTranslator(en2->GetGuid()));
    // The identifier is no longer in the list, so a second removal reports failure.
    EXPECT_FALSE(mgr_->UninstallTranslator(en2->GetGuid()));
    ASSERT_TRUE(mgr_->GetFontOverride(L"default", &font));
    EXPECT_STREQ(font.lfFaceName, L"Noto Sans");  // a later font of the name replaces the earlier
    EXPECT_EQ(font.lfCharSet, 129);
    ASSERT_TRUE(mgr_->GetFontOverride(L"numbered", &font));
    EXPECT_EQ(font.lfCharSet, 186);
    EXPECT_FALSE(mgr_->GetFontOverride(L"other", &font));

    mgr_->SetLanguage(L"en");  // the same language keeps the translators
    // The count is read through the concrete class, so the cast relies on CreateTranslatorMgr
    // making an STranslatorMgr.
    EXPECT_EQ(static_cast<LOOM::STranslatorMgr*>(mgr_)->GetTranslatorCount(), 1);
    mgr_->SetLanguage(L"de");  // another one drops them
    EXPECT_EQ(static_cast<LOOM::STranslatorMgr*>(mgr_)->GetTranslatorCount(), 0);
    // Refused earlier while the language was "en", this translator is accepted now that the
    // manager's language matches.
    EXPECT_TRUE(mgr_->InstallTranslator(de));
    EXPECT_EQ(Translate(mgr_, L"email_login", L"dlg_login"), L"E-Mail-Anmeldung");
    EXPECT_FALSE(mgr_->GetFontOverride(L"default", &font));
    // Uninstalling, dropping or refusing a translator leaves the test's own reference in place, so
    // all four are released here.
    for (ITranslator* t : {de, en, en2, enAgain}) t->Release();
}

TEST(STranslatorContexts, AContextWrittenTwiceKeepsTheMessagesOfBoth) {
    // The context dlg appears twice with the empty context between. Its second part adds b and
    // repeats a: b must be found, and the first a must win over "second A". c is reached through
    // the empty context.
    const char xml[] =
        "<language name='en'><context name='dlg'><message><source>a</source><translation>A</translation></message>"
        "</context><context name=''><message><source>c</source><translation>C</translation></message></context>"
        "<context name='dlg'><message><source>b</source><translation>B</translation></message>"
        "<message><source>a</source><translation>second A</translation></message></context></language>";
    LOOM::SXmlDoc doc;
    ASSERT_TRUE(doc.LoadBuffer(xml, sizeof xml - 1));
    pugi::xml_node language = doc.first_child();
    auto* translator = new LOOM::STranslator();
    ASSERT_TRUE(translator->Load(&language, LOOM::kTranslatorLoadXml));
    wchar_t buffer[16];
    struct Case {
        const wchar_t* source;
        const wchar_t* text;
    } cases[] = {{L"a", L"A"}, {L"b", L"B"}, {L"c", L"C"}};
    for (const Case& c : cases) {
        // Asserted, because after a failed call the buffer could still hold the text of the
        // previous case.
        ASSERT_GT(translator->Translate(c.source, L"dlg", buffer, 16), 0) << c.source;
        EXPECT_STREQ(buffer, c.text);
    }
    translator->Release();
}

TEST(CharsetOfName, NamesWithoutRegardToCaseElseTheNumbersLowByte) {
    // Names that are not known are read as decimal numbers and cut to one byte: 300 is 256 + 44
    // and gives 44, "0x10" stops at the x and gives 0, and an empty name gives 0 too.
    struct Case {
        const wchar_t* name;
        int value;
    } cases[] = {{L"gb2312", 134}, {L"HANGUL", 129}, {L"Hangeul", 129}, {L"186", 186}, {L"0x10", 0},
                 {L"300", 44},     {L"", 0},         {L"OEM", 255},    {L"mac", 77}};
    for (const Case& c : cases) EXPECT_EQ(LOOM::CharsetOfName(c.name), c.value) << c.name;
}

TEST_F(AppTest, TranslateStringGoesThroughTheInstalledManager) {
    ITranslatorMgr* mgr = nullptr;
    ASSERT_TRUE(LOOM::CreateTranslatorMgr(&mgr));
    ITranslator* en = LoadLanguage(mgr, L"lang_en");
    ASSERT_TRUE(mgr->InstallTranslator(en));
    // From here on the application asks this manager in place of the null translator.
    app_->SetTranslator(mgr);
    LOOM::TStringT<wchar_t> out;
    EXPECT_EQ(app_->TranslateString(out, L"email_login", L"dlg_login"), L"Email Login");
    // A message without a translation comes back as its source text, so callers get usable text
    // either way.
    EXPECT_EQ(app_->TranslateString(out, L"untranslated", L"dlg_login"), L"untranslated");
    en->Release();
    mgr->Release();
}

}  // namespace
}  // namespace app_test
