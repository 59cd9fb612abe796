/*
 * Exercises the application object through its public calls: singleton lookup, named ids, creation
 * by tag, XML loading, system resources and the message loop. Most tests take app_ and the log
 * sink sink_ from the AppTest fixture, while the lifetime test builds its own application because
 * it must see the state before and after one exists. Tests that read module resources first create
 * a provider, initialise it and add it to the application. Objects handed out by the create calls
 * carry a reference that the test releases.
 */
#include <cstdio>
#include <string>

#include "IResProvider.h"
#include "ResourceLoaders.h"
#include "SInterpolator.h"
#include "SRicheditMenuDef.h"
#include "SSkinPoolMgr.h"
#include "SWindow.h"
#include "SXml.h"
#include "app_fixture.h"

namespace app_test {
namespace {

using LOOM::SApplication;
using LOOM::TStringT;

TEST_F(AppTest, InnerSingletonsAreReachedByIndex) {
    // The probes at 0 and 10 and their neighbours -1 and 11 mark both ends of the index range;
    // outside it the result is null.
    EXPECT_EQ(app_->GetInnerSingleton(6), LOOM::SSkinPoolMgr::GetSingletonPtr());
    EXPECT_NE(app_->GetInnerSingleton(0), nullptr);
    EXPECT_NE(app_->GetInnerSingleton(10), nullptr);
    EXPECT_EQ(app_->GetInnerSingleton(11), nullptr);
    EXPECT_EQ(app_->GetInnerSingleton(-1), nullptr);
    EXPECT_EQ(SApplication::GetSingletonPtr(), app_);
    // The application is itself the provider manager, so both singleton pointers name the same
    // object.
    EXPECT_EQ(LOOM::SResProviderMgr::GetSingletonPtr(), app_);
}

TEST(SApplicationLifetime, TheSingletonPointerLastsExactlyAsLongAsTheObject) {
    LOOM::IRenderFactory* factory = nullptr;
    ASSERT_TRUE(LOOM::CreateRenderFactoryGdi(&factory));
    // This holds only if no earlier test left an application alive.
    EXPECT_EQ(SApplication::GetSingletonPtr(), nullptr);
    auto* app = new SApplication(factory, nullptr);
    EXPECT_EQ(SApplication::GetSingletonPtr(), app);
    delete app;
    EXPECT_EQ(SApplication::GetSingletonPtr(), nullptr);
    // The skin pool's singleton ends with the application, so pointers taken from it must not be
    // kept past the delete.
    EXPECT_EQ(LOOM::SSkinPoolMgr::GetSingletonPtr(), nullptr);
    // The test's reference is dropped last, so the factory outlives the application built on it.
    factory->Release();
}

TEST_F(AppTest, WithTheNullTranslatorEveryStringTranslatesToItself) {
    TStringT<wchar_t> out;
    EXPECT_EQ(app_->TranslateString(out, L"email_login", L"dlg_login"), L"email_login");
    // Filled with a letter first, so the empty result below proves that GetLanguage wrote the
    // terminator.
    wchar_t language[LOOM::kLanguageNameChars] = L"x";
    app_->GetTranslator()->GetLanguage(language);
    EXPECT_EQ(language[0], L'\0');
    // An unknown name gives 0, which a caller cannot tell from an entry whose value is 0, such as
    // c in the next test.
    EXPECT_EQ(app_->NameToId(L"anything"), 0);
}

TEST_F(AppTest, NamedIdsAreSortedAndFoundByExactName) {
    LOOM::SXmlDoc doc;
    // Element names become id names and their values are parsed leniently: ' -1x' skips the space
    // and stops at x to give -1, a missing value gives 0, and 99999999999 is limited to
    // 0x7FFFFFFF. Here b stands before a, so finding a at index 0 shows that Init sorts.
    const char xml[] = "<ids><b value='2'/><a value=' -1x'/><c/><d value='99999999999'/></ids>";
    ASSERT_TRUE(doc.LoadBuffer(xml, sizeof xml - 1));
    ASSERT_TRUE(app_->GetNamedID().Init(doc.first_child()));
    ASSERT_EQ(app_->GetNamedID().GetCount(), 4);
    EXPECT_STREQ(app_->GetNamedID().GetEntry(0).name_, L"a");
    EXPECT_EQ(app_->NameToId(L"a"), -1);
    EXPECT_EQ(app_->NameToId(L"b"), 2);
    EXPECT_EQ(app_->NameToId(L"c"), 0);
    EXPECT_EQ(app_->NameToId(L"d"), 0x7FFFFFFF);
    // Unlike tags, id names are compared with regard to case.
    EXPECT_EQ(app_->NameToId(L"B"), 0);
    // A name longer than the table's field is simply absent, never copied into it.
    EXPECT_EQ(app_->NameToId(std::wstring(300, L'b').c_str()), 0);
}

TEST_F(AppTest, WindowsAreCreatedByTagWithoutRegardToCase) {
    for (const wchar_t* tag : {L"window", L"WINDOW", L"Window"}) {
        LOOM::SWindow* window = app_->CreateWindowByTag(tag);
        ASSERT_NE(window, nullptr) << tag;
        // The tag reported is the class's own spelling, whichever spelling was asked for.
        EXPECT_STREQ(window->GetClassTag(), L"window");
        window->Release();
    }
    // The search text must keep the exact spelling of the logged message, or the count would be 0
    // even when warnings were written.
    EXPECT_EQ(CountLines(3, "no ojbect"), 0);
}

TEST_F(AppTest, AnUnknownTagGivesNullAndExactlyOneWarning) {
    EXPECT_EQ(app_->CreateWindowByTag(L"Linear"), nullptr);  // an interpolator's tag, not a window's
    // Asserted rather than expected, because the next checks read element 0.
    ASSERT_EQ(sink_->lines.size(), 1u);
    EXPECT_EQ(sink_->lines[0].level, 3);
    EXPECT_EQ(sink_->lines[0].category, "loom");
    // The tag appears in lower case although "Linear" was asked for, and type 1 is the window
    // kind.
    EXPECT_EQ(sink_->lines[0].text, "Warning: no ojbect linear of type:1 in LOOM!!");
    EXPECT_EQ(sink_->lines[0].function, "LOOM::SObjectFactoryMgr::CreateObject");
    EXPECT_EQ(app_->CreateSkinByTag(L"nosuchskin"), nullptr);
    EXPECT_EQ(sink_->lines.size(), 2u);
}

TEST_F(AppTest, InterpolatorsAreMadeWithTheirDefaultParameters) {
    // The expected values come from interpolators built directly with explicit parameters, so a
    // changed default in the factory fails here while a changed curve formula does not.
    struct Case {
        const wchar_t* tag;
        float expected;
    } cases[] = {
        {L"Overshoot", LOOM::SOvershootInterpolator(2.0f).Interpolate(0.7f)},
        {L"anticipateovershoot", LOOM::SAnticipateOvershootInterpolator(2.0f, 1.5f).Interpolate(0.7f)},
        {L"ACCELERATE", LOOM::SAccelerateInterpolator(1.0f).Interpolate(0.7f)},
        {L"Cycle", LOOM::SCycleInterpolator(1.0f).Interpolate(0.7f)},
        {L"Bounce", LOOM::SBounceInterpolator().Interpolate(0.7f)},
    };
    for (const Case& c : cases) {
        LOOM::IInterpolator* interpolator = app_->CreateInterpolatorByTag(c.tag);
        ASSERT_NE(interpolator, nullptr) << c.tag;
        EXPECT_FLOAT_EQ(interpolator->Interpolate(0.7f), c.expected) << c.tag;
        interpolator->Release();
    }
}

TEST_F(AppTest, XmlDocumentsComeFromProvidersOrFromFiles) {
    pugi::xml_document doc;
    EXPECT_FALSE(app_->LoadXmlResource(doc, L"xml_mainwnd", L"LAYOUT"));  // no provider yet

    const std::string path = ::testing::TempDir() + "loom_app_file.xml";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("<LOOM><root text='from a file'/></LOOM>", file);
    std::fclose(file);
    // Widening character by character gives the right path only while the temporary directory's
    // name is plain ASCII.
    const std::wstring widePath(path.begin(), path.end());
    // With the type "file" in any case the name is taken as a path, and no provider is needed.
    for (const wchar_t* type : {L"FILE", L"file", L"File"}) {
        ASSERT_TRUE(app_->LoadXmlResource(doc, widePath.c_str(), type)) << type;
        EXPECT_STREQ(doc.child("LOOM").child("root").attribute("text").value(), "from a file");
    }
    std::remove(path.c_str());
    // Fails once the file is gone, so a document loaded earlier from the same path is not served
    // again.
    EXPECT_FALSE(app_->LoadXmlResource(doc, widePath.c_str(), L"file"));

    LOOM::IResProvider* provider = nullptr;
    ASSERT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &provider));
    // A zero module handle stands for the running program, whose own resources are then searched.
    provider->Init(0, 0);
    app_->AddResProvider(provider);
    EXPECT_TRUE(app_->LoadXmlResource(doc, L"XML_MAINWND", L"layout"));
    EXPECT_STREQ(doc.child("LOOM").child("root").attribute("text").value(), "from the module");
    EXPECT_FALSE(app_->LoadXmlResource(doc, L"empty", L"translator"));  // missing
    provider->Release();
}

TEST_F(AppTest, SystemResourcesReportEachMissingDocumentAndLeaveNoProviderBehind) {
    LOOM::IResProvider* module = nullptr;
    ASSERT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &module));
    module->Init(0, 0);
    LOOM::IResProvider* folder = nullptr;
    ASSERT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderFiles, &folder));
    ASSERT_TRUE(folder->Init(reinterpret_cast<WPARAM>(L"" HARLUNE_APP_TEST_FOLDER), 0));
    app_->AddResProvider(module);

    // The result is a set of bits, one for each missing document: 7 is 1 + 2 + 4, all three. The 4
    // further down is the message-box template alone, which leaves 1 and 2 for the skins and the
    // edit menu.
    EXPECT_EQ(app_->LoadSystemResources(folder), 7);  // the folder has none of the three
    EXPECT_EQ(app_->GetProviderCount(), 1);           // it is gone again; the module stays
    EXPECT_EQ(app_->GetMatchResProvider(L"layout", L"main"), nullptr);
    // The program has the skins and the edit menu but no message-box template.
    EXPECT_EQ(app_->LoadSystemResources(module), 4);
    EXPECT_EQ(app_->GetProviderCount(), 1);
    pugi::xml_node menu = LOOM::SRicheditMenuDef::GetSingletonPtr()->GetMenuTemplate();
    EXPECT_STREQ(menu.name(), "editmenu");
    EXPECT_STREQ(menu.child("item").child_value(), "cut");
    module->Release();
    folder->Release();
}

// Default handling posts no quit message when the window is destroyed, so the 5 posted by the test
// is the only exit code the loop can meet.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(AppTest, RunMessageLoopReturnsTheExitCodeAndDestroysTheMainWindow) {
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = PlainProc;
    cls.lpszClassName = L"LoomAppTestMain";
    RegisterClassExW(&cls);
    HWND main = CreateWindowExW(0, L"LoomAppTestMain", L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    // Posted before the loop starts, so RunMessageLoop finds the quit request waiting and does not
    // block.
    PostQuitMessage(5);
    EXPECT_EQ(app_->RunMessageLoop(main), 5);
    // Nothing in the test destroys the window, so the loop must have done it before returning.
    EXPECT_FALSE(IsWindow(main));
}

}  // namespace
}  // namespace app_test
