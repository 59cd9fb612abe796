/*
 * Checks how the application finds a factory from a tag and a kind, how base tags form a chain,
 * and how a new window receives its class defaults. FactoryTest registers small recording classes
 * on top of AppTest, and the tests then create objects from them or query their registration.
 * Defaults arrive through ApplyAttribute, so each object's recorded list shows which attributes
 * were applied and in what order.
 */
#include <string>
#include <vector>

#include "ResourceLoaders.h"
#include "SObjectImpl.h"
#include "app_fixture.h"

namespace app_test {
namespace {

using LOOM::SObjectInfo;
using LOOM::TStringT;

// Objects that remember the attributes applied to them, in order.
class Recorder : public LOOM::TObjRefImpl<LOOM::IObjRef>, public LOOM::SObjectImpl<LOOM::IObject> {
public:
    // A call with loading off is marked with "!". The expected lists below have no such mark, so
    // they also require defaults to be applied with loading on.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override {
        applied.push_back(std::wstring(name) + L"=" + std::wstring(value) + (loading ? L"" : L"!"));
        return S_OK;
    }
    std::vector<std::wstring> applied;
};

#define RECORDING_CLASS(Name, tag, kind)                                \
    class Name : public Recorder {                                      \
        LOOM_CLASS_NAME(Name, Recorder, tag, kind)                      \
    };
// TestPlain and TestSkin share one tag and differ only in kind, which makes them the probe for the
// kind being part of the key.
RECORDING_CLASS(TestButton, L"tbutton", LOOM::kObjectKindWindow)
RECORDING_CLASS(TestImageButton, L"timgbtn", LOOM::kObjectKindWindow)
RECORDING_CLASS(TestPlain, L"TestPlain", LOOM::kObjectKindWindow)
RECORDING_CLASS(TestSkin, L"TestPlain", LOOM::kObjectKindSkin)
RECORDING_CLASS(TestSelfBase, L"selfish", LOOM::kObjectKindWindow)
RECORDING_CLASS(TestOrphan, L"orphan", LOOM::kObjectKindWindow)

template <class T>
T* Create(LOOM::SApplication* app, const wchar_t* tag) {
    // The result is null both when no object was made and when it is of another class than T. A
    // non-null result carries a reference that the caller must release.
    LOOM::IObject* object = app->CreateObject(SObjectInfo(tag, T::StaticObjectKind()));
    return dynamic_cast<T*>(object);
}

class FactoryTest : public AppTest {
protected:
    void SetUp() override {
        // Must come first, because the registrations below need app_.
        AppTest::SetUp();
        ASSERT_TRUE(app_->AddClassFactory<TestButton>(L"window"));
        ASSERT_TRUE(app_->AddClassFactory<TestImageButton>(L"tbutton"));
        ASSERT_TRUE(app_->AddClassFactory<TestPlain>(L"window"));
        ASSERT_TRUE(app_->AddClassFactory<TestSkin>(L"skinObjBase"));
        // This class names itself as its base, so a walk along the base tags has to stop here
        // instead of circling.
        ASSERT_TRUE(app_->AddClassFactory<TestSelfBase>(L"selfish"));
        // No factory is registered for "nobody", so this chain breaks after one step.
        ASSERT_TRUE(app_->AddClassFactory<TestOrphan>(L"nobody"));
    }
};

TEST_F(FactoryTest, KeysIgnoreCaseAndKeepKindsApart) {
    const int before = app_->GetFactoryCount();
    EXPECT_FALSE(app_->AddClassFactory<TestPlain>(L"window"));  // taken: the first stays
    LOOM::TplSObjectFactory<TestPlain> replacement(L"replaced");
    // TRUE lets the new factory take the place of the one with the same key, so the count stays
    // the same and only the base tag changes.
    EXPECT_TRUE(app_->InstallFactory(&replacement, TRUE));
    EXPECT_EQ(app_->GetFactoryCount(), before);
    EXPECT_STREQ(app_->GetFactory(SObjectInfo(L"testplain", 1))->GetBaseClassTag(), L"replaced");

    TestPlain* window = Create<TestPlain>(app_, L"TESTPLAIN");
    TestSkin* skin = Create<TestSkin>(app_, L"testPlain");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(window->GetObjectKind(), 1);
    EXPECT_EQ(skin->GetObjectKind(), 2);
    window->Release();
    skin->Release();
    EXPECT_EQ(app_->CreateObject(SObjectInfo(L"testplain", 3)), nullptr);
}

TEST_F(FactoryTest, BaseClassesFollowTheRegisteredTags) {
    // The base tag is reported as registered, even when nothing is registered under it, as with
    // orphan. A class that is its own base counts as having none, just like an unknown tag.
    struct Case {
        const wchar_t* tag;
        const wchar_t* base;  // empty: no base
    } cases[] = {
        {L"timgbtn", L"tbutton"}, {L"TBUTTON", L"window"}, {L"window", L"object"},
        {L"object", L""},         {L"selfish", L""},       {L"orphan", L"nobody"},
        {L"nobody", L""},         {L"unregistered", L""},
    };
    for (const Case& c : cases) {
        SObjectInfo base = app_->GetBaseObjectInfo(SObjectInfo(c.tag, 1));
        EXPECT_STREQ(base.GetName(), c.base) << c.tag;
        // *c.base is the first character of the expected name: a non-empty name expects the window
        // kind 1, an empty one expects -1.
        EXPECT_EQ(base.GetKind(), *c.base ? 1 : -1) << c.tag;
    }
}

TEST_F(FactoryTest, NewWindowsGetTheirClassDefaultsWithTheStyleClassFirst) {
    LOOM::IResProvider* provider = nullptr;
    ASSERT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &provider));
    provider->Init(0, 0);
    app_->AddResProvider(provider, L"uidef:xml_init");
    // The application holds a reference of its own, so the provider still serves the lookups
    // below.
    provider->Release();

    // The lists follow the base tags from SetUp: timgbtn leads to tbutton and then to window, so
    // its list is tbutton's with its own cursor=hand placed after the class. For selfish the walk
    // ends at once and never reaches window, so nothing is applied.
    struct Case {
        const wchar_t* tag;
        std::vector<std::wstring> applied;
    } cases[] = {
        // Own attributes ("class" first although written first anyway), then the window's.
        {L"tbutton", {L"class=title", L"colorText=#00ff00", L"colorBkgnd=#ff0000", L"margin=1"}},
        // Its own, then what the button sets, then what the window sets: "class" still first.
        {L"timgbtn", {L"class=title", L"cursor=hand", L"colorText=#00ff00", L"colorBkgnd=#ff0000", L"margin=1"}},
        // No entry of its own: the nearest ancestor's.
        {L"testplain", {L"colorBkgnd=#ff0000", L"margin=1"}},
        {L"selfish", {}},
    };
    for (const Case& c : cases) {
        auto* object = dynamic_cast<Recorder*>(app_->CreateObject(SObjectInfo(c.tag, 1)));
        ASSERT_NE(object, nullptr) << c.tag;
        // Whole lists are compared, so a repeated, missing or misplaced attribute fails.
        EXPECT_EQ(object->applied, c.applied) << c.tag;
        object->Release();
    }
    // Skins get no window defaults.
    TestSkin* skin = Create<TestSkin>(app_, L"testplain");
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->applied.empty());
    skin->Release();
}

}  // namespace
}  // namespace app_test
