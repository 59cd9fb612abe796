/*
 * Checks the object model: reference counting, class tags with casts, attributes applied from XML,
 * and user words attached to XML nodes. Small fake classes stand in for real windows and record
 * what reaches them, so a test can compare the recorded attributes with the source element. The
 * lifetime tests share one global destruction counter, which they reset before use. The last test
 * covers how long a user word lives compared with its document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IObjRef.h"
#include "SObjectImpl.h"
#include "SRefPtr.h"
#include "SXml.h"

using namespace LOOM;

namespace {

// Raised by the destructor of Counted. A test that reads it sets it to 0 first, because it keeps
// its value from one test to the next.
int g_destroyed = 0;

struct ICounted : IObjRef {};

class Counted : public TObjRefImpl<ICounted> {
public:
    ~Counted() override { ++g_destroyed; }
    // Exposes the inherited count, so tests can see references taken and given back without
    // destroying the object.
    LONG Count() const { return refCount_; }
};

// A window-like class and a list view derived from it, recording the attributes they get.
class FakeWindow : public TObjRefImpl<IObjRef>, public SObjectImpl<IObject> {
    LOOM_CLASS_NAME(FakeWindow, SObjectImpl<IObject>, L"window", kObjectKindWindow)

    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override {
        // Stored as "name=value", with a trailing "!" when the attribute is applied outside
        // loading. The comparisons in the tests depend on this mark.
        applied_.push_back(std::wstring(name) + L"=" + std::wstring(value) + (loading ? L"" : L"!"));
        // The name is compared without regard to case. A handled attribute and an unknown one
        // leave through different base methods, as a derived class is expected to do.
        if (wcscasecmp(name, L"visible") == 0) {
            visible_ = AttributeToBool(value);
            return OnAttributeApplied(name, value, loading, S_OK);
        }
        return OnUnhandledAttribute(name, value, loading);
    }
    void OnXmlLoaded(pugi::xml_node) override { loaded_ = true; }

    std::vector<std::wstring> applied_;
    bool visible_ = true;
    bool loaded_ = false;
};

class FakeListView : public FakeWindow {
    LOOM_CLASS_NAME(FakeListView, FakeWindow, L"listview", kObjectKindWindow)
};

}  // namespace

TEST(ObjectModel, ReleaseDestroysAtZero) {
    g_destroyed = 0;
    auto* a = new Counted;
    // A new object already holds one reference, owned by its creator, so a single Release destroys
    // it.
    EXPECT_EQ(a->Count(), 1);
    a->Release();
    EXPECT_EQ(g_destroyed, 1);

    auto* b = new Counted;
    b->AddRef();
    EXPECT_EQ(b->Release(), 1);
    EXPECT_EQ(g_destroyed, 1);
    b->Release();
    EXPECT_EQ(g_destroyed, 2);
}

TEST(ObjectModel, RefPtrAssignment) {
    g_destroyed = 0;
    auto* a = new Counted;
    {
        SRefPtr<Counted> p;
        // Assigning a raw pointer adds a reference to the creator's one, hence 2.
        p = a;
        EXPECT_EQ(a->Count(), 2);
        p = a;
        EXPECT_EQ(a->Count(), 2) << "assigning the held pointer changes nothing";
        auto* b = new Counted;
        p = b;
        EXPECT_EQ(a->Count(), 1);
        // b drops from 2 to 1 and lives on through p alone. The end of the block then destroys b,
        // while a still has its creator's reference until the last Release.
        b->Release();
        EXPECT_EQ(g_destroyed, 0);
    }
    EXPECT_EQ(g_destroyed, 1);
    a->Release();
    EXPECT_EQ(g_destroyed, 2);
}

TEST(ObjectModel, ObjectCastTestsTheClassTagThroughBases) {
    // These objects live on the stack with a count of one. Nothing may call Release on them, since
    // that would run the destructor a second time at scope end.
    FakeListView list;
    FakeWindow window;
    EXPECT_EQ(ObjectCast<FakeListView>(&list), &list);
    EXPECT_EQ(ObjectCast<FakeWindow>(&list), &list);
    // A base object is not its derived class, so the cast gives null, as it does for null input.
    EXPECT_EQ(ObjectCast<FakeListView>(&window), nullptr);
    EXPECT_EQ(ObjectCast<FakeListView>(nullptr), nullptr);
    EXPECT_FALSE(list.IsClassName(L"ListView")) << "class names compare exactly";
}

TEST(ObjectModel, DefaultSlots) {
    // Declares no class name, so each call below reaches the default of the base implementation.
    struct Plain : SObjectImpl<IObject> {};
    Plain plain;
    EXPECT_FALSE(plain.IsClassName(L"anything"));
    EXPECT_EQ(plain.GetClassTag(), nullptr);
    EXPECT_EQ(plain.GetObjectKind(), -1);
    EXPECT_EQ(plain.ApplyAttribute(L"x", L"1", FALSE), E_FAIL);
    EXPECT_EQ(plain.GetID(), 0);
    EXPECT_EQ(plain.GetName(), nullptr);
    EXPECT_TRUE(plain.QueryAttribute(L"x").IsEmpty());
    EXPECT_FALSE(plain.LoadXml(pugi::xml_node()));
}

TEST(ObjectModel, LoadXmlSkipsMarkedAttributesAndKeepsDocumentOrder) {
    SXmlDoc doc;
    const char xml[] = "<window b=\"2\" a=\"1\" visible=\"FALSE\" skip=\"x\"/>";
    ASSERT_TRUE(doc.LoadBuffer(xml, sizeof(xml) - 1));
    pugi::xml_node element = doc.first_child();
    // The attribute is found although its case differs. A nonzero user word makes LoadXml pass
    // over it, so "skip" is missing from the recorded list.
    SetXmlUserData(XmlAttribute(element, L"SKIP"), 1);

    FakeWindow window;
    EXPECT_TRUE(window.LoadXml(element));
    // The order is that of the document, with b before a. No entry ends in "!", because LoadXml
    // applies attributes with the loading flag set.
    EXPECT_EQ(window.applied_, (std::vector<std::wstring>{L"b=2", L"a=1", L"visible=FALSE"}));
    EXPECT_FALSE(window.visible_);
    EXPECT_TRUE(window.loaded_);
}

TEST(ObjectModel, NarrowAttributesAreConvertedFromTheAnsiCodePage) {
    FakeWindow window;
    // The two bytes C3 A9 must become the single character U+00E9, which holds when the ANSI code
    // page is UTF-8. FALSE for loading adds the "!".
    window.ApplyAttributeA("text", "caf\xC3\xA9", FALSE);
    window.ApplyAttributeSz("id", "7", TRUE);
    EXPECT_EQ(window.applied_, (std::vector<std::wstring>{L"text=caf\x00E9!", L"id=7"}));
}

TEST(ObjectModel, AttributeBooleans) {
    // Only "0" and "false" in any case turn the flag off. Empty text, "no" and "00" all count as
    // true.
    struct Case {
        const wchar_t* value;
        bool expected;
    } cases[] = {{L"0", false}, {L"false", false}, {L"FALSE", false}, {L"no", true},
                 {L"", true},   {L"1", true},      {L"00", true}};
    for (const Case& c : cases) EXPECT_EQ(AttributeToBool(c.value), c.expected) << c.value;
}

TEST(Xml, UserWordsAreForgottenWithTheirDocument) {
    const char xml[] = "<a x=\"1\"><b/></a>";
    pugi::xml_attribute attr;
    {
        SXmlDoc doc;
        ASSERT_TRUE(doc.LoadBuffer(xml, sizeof(xml) - 1));
        // attr refers to memory owned by doc, so it is not used again once the document is
        // reloaded.
        attr = doc.first_child().first_attribute();
        SetXmlUserData(attr, 7);
        SetXmlUserData(doc.first_child().first_child(), 9);
        EXPECT_EQ(GetXmlUserData(attr), 7u);
        EXPECT_EQ(GetXmlUserData(XmlChild(doc.first_child(), L"B")), 9u);
        ASSERT_TRUE(doc.LoadBuffer(xml, sizeof(xml) - 1));
        EXPECT_EQ(GetXmlUserData(doc.first_child().first_attribute()), 0u) << "a reload starts at 0";
    }
    // A new document may get the memory the old one freed. A word still filed under an old address
    // would show up here, so the value must be 0.
    SXmlDoc fresh;
    ASSERT_TRUE(fresh.LoadBuffer(xml, sizeof(xml) - 1));
    EXPECT_EQ(GetXmlUserData(fresh.first_child().first_attribute()), 0u);
}
