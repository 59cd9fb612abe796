// Readers fed truncated, malformed and hostile input: each gives its error result or a clear
// log line, never a crash or a hang.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ResourceLoaders.h"
#include "STranslator.h"
#include "SUiDef.h"
#include "SXml.h"
#include "app_fixture.h"

namespace app_test {
namespace {

TEST_F(AppTest, UiDefinitionsThatCannotBeReadAreReported) {
    LOOM::IResProvider* module = nullptr;
    ASSERT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &module));
    module->Init(0, 0);
    // A reference without a type part stops at "Add ResProvider Error.", while one with a type and
    // an unknown name gets as far as the lookup. A bad font size is only a warning: the definition
    // still loads.
    struct Case {
        const wchar_t* id;
        BOOL loaded;
        const char* warning;  // null: none
    } cases[] = {
        {L"uidef:xml_truncated", FALSE, "load uidef as xml document failed"},
        {L"uidef:xml_noroot", FALSE, "\"uidef\" element is not the root element"},
        {L"uidef:nosuch", FALSE, "uidef was not found"},
        {L"xml_init", FALSE, "Add ResProvider Error."},
        {L"", FALSE, "Add ResProvider Error."},
        {L"uidef:xml_init:extra", FALSE, "uidef was not found"},
        {L"uidef:xml_hugefont", TRUE, "font size 100000 out of range"},
        {L"uidef:xml_inline", TRUE, nullptr},
    };
    for (const Case& c : cases) {
        // The sink gathers lines over the whole test, so it is emptied for the count to belong to
        // this row.
        sink_->lines.clear();
        LOOM::SUiDefInfo definition;
        EXPECT_EQ(definition.Init(module, c.id), c.loaded) << c.id;
        if (c.warning) {
            // Exactly one line: a failure reported at several levels would fail here too.
            EXPECT_EQ(CountLines(3, c.warning), 1) << c.id;
        } else {
            EXPECT_TRUE(sink_->lines.empty()) << c.id;
        }
        // A failed definition keeps usable defaults: a font of size 12 on the fallback face.
        if (!c.loaded) EXPECT_EQ(definition.GetDefFontInfo().Size(), 12u) << c.id;
    }
    // The size of 100000 is dropped for the default of 12, and the face is the fallback one.
    LOOM::SUiDefInfo huge;
    ASSERT_TRUE(huge.Init(module, L"uidef:xml_hugefont"));
    EXPECT_EQ(huge.GetDefFontInfo().Size(), 12u);
    EXPECT_EQ(huge.GetDefFontInfo().face, LOOM::kDefaultFontFace);
    // A null provider is refused, even with an id that names a resource.
    EXPECT_FALSE(huge.Init(nullptr, L"uidef:xml_init"));
    module->Release();
}

TEST_F(AppTest, XmlDocumentsThatDoNotParseAreRefused) {
    struct Case {
        const char* bytes;
        BOOL parses;
    } cases[] = {
        {"<LOOM><root text='x'/></LOOM>", TRUE},
        {"<LOOM><root text='x'/>", FALSE},
        {"<LOOM><root text='x></LOOM>", FALSE},
        {"", FALSE},
        {"\xEF\xBB\xBF<LOOM/>", TRUE},
        {"<LOOM>\xff\xfe\x00garbage</LOOM", FALSE},
        {"<!DOCTYPE l [<!ENTITY a 'aaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]><LOOM t='&b;'/>", TRUE},
        {"<a><b><c><d><e><f><g><h><i><j></j></i></h></g></f></e></d></c></b></a>", TRUE},
    };
    const std::string path = ::testing::TempDir() + "loom_bad_input.xml";
    // Widening byte by byte is right only for an ASCII path, which the temporary folder is taken
    // to be.
    const std::wstring widePath(path.begin(), path.end());
    for (const Case& c : cases) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(c.bytes, 1, std::strlen(c.bytes), file);
        // Closing flushes the bytes, so the loader reads the complete file.
        std::fclose(file);
        // A new document for each row, so nothing of an earlier parse remains.
        pugi::xml_document doc;
        EXPECT_EQ(app_->LoadXmlResource(doc, widePath.c_str(), L"file"), c.parses) << c.bytes;
    }
    std::remove(path.c_str());
}

TEST(STranslatorBadInput, MalformedLanguagesLoadWhatTheyCan) {
    // Load succeeds for all rows and replaces what it cannot use: a malformed GUID, also one with
    // text after the closing brace, becomes the zero GUID, and a name of 70 characters is cut to
    // 63.
    struct Case {
        const char* xml;
        const wchar_t* name;
        bool zeroGuid;
    } cases[] = {
        {"<language/>", L"", true},
        {"<language name='en' guid='{not-a-guid}'/>", L"en", true},
        {"<language name='en' guid='{6F1A2B3C-4D5E-6F70-8192-A3B4C5D6E7F8}x'/>", L"en", true},
        {"<language name='0123456789012345678901234567890123456789012345678901234567890123456789'/>",
         L"012345678901234567890123456789012345678901234567890123456789012", true},
        {"<language name='en'><context><message/><message><source>k</source></message></context></language>", L"en",
         true},
    };
    for (const Case& c : cases) {
        // The node passed to Load belongs to this document, which therefore has to live through
        // the calls below.
        LOOM::SXmlDoc doc;
        ASSERT_TRUE(doc.LoadBuffer(c.xml, std::strlen(c.xml)));
        pugi::xml_node language = doc.first_child();
        auto* translator = new LOOM::STranslator();
        EXPECT_TRUE(translator->Load(&language, LOOM::kTranslatorLoadXml)) << c.xml;
        wchar_t name[LOOM::kLanguageNameChars];
        translator->GetName(name);
        EXPECT_STREQ(name, c.name);
        GUID guid = translator->GetGuid();
        EXPECT_EQ(IsEqualGUID(guid, GUID()), c.zeroGuid) << c.xml;
        // A message without a translation translates to the empty text, one without a
        // source answers to the empty key only.
        EXPECT_LE(translator->Translate(L"k", L"", nullptr, 0), 1);
        // Another load type and a null node are refused, even on a translator that has already
        // loaded.
        EXPECT_FALSE(translator->Load(&language, 2));
        EXPECT_FALSE(translator->Load(nullptr, LOOM::kTranslatorLoadXml));
        // The translator is counted, so it is given up with Release and not with delete.
        translator->Release();
    }
}

TEST_F(AppTest, ResourceReferencesThatNameNothing) {
    // The rows are an empty reference, a colon alone, a type without a name, a name without a
    // type, a file that does not exist and a file type without a path. Images, icons and cursors
    // must all answer null.
    struct Case {
        const wchar_t* ref;
    } cases[] = {{L""}, {L":"}, {L"imgx:"}, {L":logo_32"}, {L"file:/no/such/file.png"}, {L"FILE:"}};
    LOOM::IResProvider* module = nullptr;
    ASSERT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &module));
    module->Init(0, 0);
    app_->AddResProvider(module);
    for (const Case& c : cases) {
        EXPECT_EQ(app_->LoadImageRef(c.ref), nullptr) << c.ref;
        EXPECT_EQ(app_->LoadIconRef(c.ref), nullptr) << c.ref;
        EXPECT_EQ(app_->LoadCursor(c.ref), nullptr) << c.ref;
    }
    EXPECT_EQ(app_->LoadImageRef(nullptr), nullptr);
    // The number after the colon is the icon's size; a negative or absurdly large one gives no
    // icon instead of a huge allocation.
    EXPECT_EQ(app_->LoadIconRef(L"icon_logo:-5"), nullptr);
    EXPECT_EQ(app_->LoadIconRef(L"icon_logo:99999999"), nullptr);
    module->Release();
}

// The words kept for a document's nodes are forgotten with it, however deep it nests.
TEST_F(AppTest, ADocumentNestedFarDeeperThanTheStackIsForgotten) {
    // A million levels would overflow the stack if the clean-up recursed once per level, so this
    // passes only when the walk over the nodes is a loop.
    std::string xml;
    for (int i = 0; i < 1000000; ++i) xml += "<a>";
    for (int i = 0; i < 1000000; ++i) xml += "</a>";
    // Held by pointer so that the document can be destroyed in the middle of the test.
    auto doc = std::make_unique<LOOM::SXmlDoc>();
    ASSERT_TRUE(doc->load_string(xml.c_str()));
    pugi::xml_node deepest = doc->document_element();
    while (deepest.first_child()) deepest = deepest.first_child();
    LOOM::SetXmlUserData(deepest, 7);
    EXPECT_EQ(LOOM::GetXmlUserData(deepest), 7u);
    // Kept as a bare address, since the node itself is gone after the reset.
    const void* key = deepest.internal_object();
    doc.reset();  // the key is looked up by its address alone
    // The handle is rebuilt from an address that is no longer valid. This works because the lookup
    // uses the address as a key and does not read through it.
    EXPECT_EQ(LOOM::GetXmlUserData(pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(key)))), 0u)
        << "the word went with its document";
}

}  // namespace
}  // namespace app_test
