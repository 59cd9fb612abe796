// Texts translated in the container's context, and a language switch that translates every
// text of a live tree again.
#include "STranslatorMgr.h"
#include "window_fixture.h"

namespace window_test {
namespace {

using namespace LOOM;

class TextTest : public WindowTest {
protected:
    // The base set-up runs first because App() is needed here. Attach takes over the reference
    // that CreateTranslatorMgr handed out, without adding another.
    void SetUp() override {
        WindowTest::SetUp();
        ITranslatorMgr* mgr = nullptr;
        ASSERT_TRUE(CreateTranslatorMgr(&mgr));
        App()->SetTranslator(mgr);
        mgr_.Attach(mgr);
    }
    // Unhooks the manager from the application while mgr_ still holds it; mgr_ lets go only when
    // the fixture is destroyed.
    void TearDown() override { App()->SetTranslator(nullptr); }

    // Switches to the language of a translator resource.
    void Install(const wchar_t* resource, const wchar_t* language) {
        // The translator is filled from the language element before the manager gets it. Nothing
        // here removes the translator of an earlier call; the checks after the second Install show
        // that the newly set language decides.
        SXmlDoc doc;
        ASSERT_TRUE(App()->LoadXmlResource(doc, resource, L"translator"));
        pugi::xml_node element = XmlChild(doc, L"language");
        SRefPtr<ITranslator> translator;
        ITranslator* made = nullptr;
        ASSERT_TRUE(mgr_->CreateTranslator(&made));
        translator.Attach(made);
        ASSERT_TRUE(translator->Load(&element, 1));
        mgr_->SetLanguage(language);
        ASSERT_TRUE(mgr_->InstallTranslator(translator));
    }

    SRefPtr<ITranslatorMgr> mgr_;
};

TEST_F(TextTest, LanguageSwitchTranslatesEveryTextOfTheTree) {
    Install(L"lang_en", L"en");
    TestContainer host(300, 300);
    // The context has to be in place before the texts are loaded, since it selects the entries
    // they are translated with.
    host.context = L"dlg_test";
    SXmlDoc doc;
    ASSERT_TRUE(App()->LoadXmlResource(doc, L"xml_texts", L"layout"));
    host.Root()->SetContainer(&host);
    ASSERT_TRUE(host.Root()->LoadXml(XmlChild(XmlChild(doc, L"LOOM"), L"root")));
    host.Layout();
    SWindow* root = host.Root();
    SWindow* title = root->FindChildByName(L"title");
    SWindow* connect = root->FindChildByName(L"connect");
    EXPECT_STREQ(title->GetWindowText(), L"Welcome");
    // With TRUE the text comes back as the layout wrote it. This key is kept beside the
    // translation.
    EXPECT_STREQ(title->GetWindowText(TRUE), L"title");
    EXPECT_STREQ(title->GetTipText(), L"Sign in first");
    EXPECT_STREQ(connect->GetWindowText(), L"Connect");  // from the empty context
    EXPECT_STREQ(root->FindChildByName(L"nested")->GetWindowText(), L"Connect");
    // A text without an entry is shown as it stands instead of coming out empty.
    EXPECT_STREQ(root->FindChildByName(L"untranslated")->GetWindowText(), L"plain text");
    // Measured while the English word is showing, for the comparison after the switch.
    int narrow = connect->GetWindowRect().right - connect->GetWindowRect().left;

    Install(L"lang_de", L"de");
    // The message goes down the tree, so one call on the root also reaches the windows below its
    // direct children.
    root->BroadcastMessage(UM_SETLANGUAGE);
    EXPECT_STREQ(title->GetWindowText(), L"Willkommen bei Brimsel");
    EXPECT_STREQ(title->GetTipText(), L"Zuerst anmelden");
    EXPECT_STREQ(connect->GetWindowText(), L"Verbinden");
    EXPECT_STREQ(root->FindChildByName(L"nested")->GetWindowText(), L"Verbinden");
    // The key has not been overwritten by a translation, so a further switch would again start
    // from "connect" and not from "Verbinden".
    EXPECT_STREQ(connect->GetWindowText(TRUE), L"connect");
    // The window sized by its text asked for a layout and grows with the longer word.
    EXPECT_TRUE(root->IsLayoutDirty());
    // The new text only marks the layout dirty; the rectangle changes once the layout has run.
    host.Layout();
    EXPECT_GT(connect->GetWindowRect().right - connect->GetWindowRect().left, narrow);
}

}  // namespace
}  // namespace window_test
