// Loading window trees from layout resources: names, ids, texts, includes, unknown tags, style
// classes and class defaults, and layouts that do not load or never end.
#include "window_fixture.h"

namespace window_test {
namespace {

using namespace LOOM;

class XmlTest : public WindowTest {
protected:
    // Loads "layout:<name>" into the container's root.
    void Load(TestContainer& host, const wchar_t* name) {
        SXmlDoc doc;
        ASSERT_TRUE(App()->LoadXmlResource(doc, name, L"layout")) << name;
        ASSERT_TRUE(host.Root()->LoadXml(XmlChild(XmlChild(doc, L"LOOM"), L"root")));
    }
};

TEST_F(XmlTest, LayoutResourceBecomesATree) {
    TestContainer host(300, 300);
    Load(host, L"xml_tree");
    SWindow* root = host.Root();
    EXPECT_STREQ(root->GetName(), L"tree");

    struct Case {
        const wchar_t* name;
        int id;
    } ids[] = {
        {L"ok", IDOK},     {L"cancel", IDCANCEL}, {L"close", IDCLOSE}, {L"help", IDHELP},
        {L"abort", IDABORT}, {L"yes", IDYES},     {L"no", IDNO},       {L"retry", IDRETRY},
        {L"ignore", IDIGNORE}, {L"numbered", 12}, {L"unknownId", 0},   {L"idFirst", 31},
        {L"included", 42},
    };
    for (const Case& c : ids) {
        SWindow* window = root->FindChildByName(c.name);
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(window->GetID(), c.id) << c.name;
        if (c.id) {
            EXPECT_EQ(root->FindChildById(c.id), window) << c.name;
        }
    }
    EXPECT_STREQ(root->FindChildByName(L"greeting")->GetWindowText(TRUE), L"Hello,   world");
    EXPECT_STREQ(root->FindChildByName(L"upperTag")->GetWindowText(TRUE), L"from attribute");

    // Unknown tags are skipped with everything inside them.
    EXPECT_EQ(root->FindChildByName(L"skipped"), nullptr);
    EXPECT_EQ(root->FindChildByName(L"insideSkipped"), nullptr);

    // An include puts the included windows in the place of the include element.
    SWindow* holder = root->FindChildByName(L"holder");
    ASSERT_EQ(holder->GetChildCount(), 3);
    EXPECT_STREQ(holder->GetRelative(GSW_FIRSTCHILD)->GetName(), L"included");
    EXPECT_STREQ(holder->GetRelative(GSW_LASTCHILD)->GetName(), L"afterInclude");
    EXPECT_NE(holder->FindChildByName(L"includedChild", 2), nullptr);
    EXPECT_EQ(root->FindChildByName(L"missing")->GetChildCount(), 0);

    // An include of itself ends after a bounded number of levels.
    int depth = 0;
    for (SWindow* w = root->FindChildByName(L"loop"); w; w = w->GetRelative(GSW_FIRSTCHILD)) ++depth;
    EXPECT_GT(depth, 2);
    EXPECT_LT(depth, 40);
}

TEST_F(XmlTest, ClassDefaultsThenStyleClassThenOwnAttributes) {
    TestContainer host(300, 300);
    Load(host, L"xml_styles");
    SWindow* root = host.Root();
    struct Case {
        const wchar_t* name;
        int margin;
        int padding;
        COLORREF text;
        COLORREF background;
    } cases[] = {
        // class defaults of testpanel, on top of those of its base testbase (its class "boxed" first)
        {L"plain", 6, 2, 0xFF00FF00, 0xFFFFFF},
        // the element's class "accent" over the defaults, the element's own margin over both
        {L"styled", 9, 4, 0xFF0000FF, 0xFFFF0000},
        // the element's own colour wins over its class, wherever it stands in the element
        {L"ownColour", 6, 4, 0xFF563412, 0xFFFF0000},
        {L"base", 6, 1, 0xFF00FF00, 0xFFFFFF},
        {L"window", 0, 0, 0xFFFFFF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SWindow* window = root->FindChildByName(c.name);
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(window->GetStyle().GetMarginRect().left, c.margin) << c.name;
        EXPECT_EQ(window->GetStyle().GetPadding().top, c.padding) << c.name;
        EXPECT_EQ(window->GetStyle().GetTextColor(0), c.text) << c.name;
        EXPECT_EQ(window->GetStyle().GetBkgndColor(), c.background) << c.name;
    }
}

TEST_F(XmlTest, AttributesAnswerAsTheTableSays) {
    TestContainer host(300, 300);
    SWindow* window = AddChild(host.Root(), L"w");
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT loading;
    } cases[] = {
        {L"id", L"IDOK", S_FALSE},          {L"ID", L"5", S_FALSE},
        {L"text", L"hi", S_OK},             {L"visible", L"1", S_FALSE},
        {L"display", L"0", S_FALSE},        {L"drawFocusRect", L"1", S_OK},
        {L"layout", L"nosuchlayout", E_INVALIDARG},
        {L"colorBkgnd", L"#102030", S_OK | 0x10000},
        {L"nosuchattribute", L"1", E_FAIL},
        {L"colorBkgnd", L"", E_FAIL},
    };
    for (const Case& c : cases) EXPECT_EQ(window->ApplyAttribute(c.name, c.value, TRUE), c.loading) << c.name;
    EXPECT_EQ(window->GetStyle().GetBkgndColor(), 0xFF302010u);

    // Booleans are false only for 0 and false.
    for (const wchar_t* value : {L"0", L"false", L"FALSE"}) {
        window->ApplyAttribute(L"focusable", value, TRUE);
        EXPECT_FALSE(window->IsFocusable()) << value;
    }
    for (const wchar_t* value : {L"1", L"no", L""}) {
        window->ApplyAttribute(L"focusable", value, TRUE);
        EXPECT_TRUE(window->IsFocusable()) << value;
    }
    // An id earlier in the element is kept; IDX leaves it alone.
    window->ApplyAttribute(L"id", L"IDX", TRUE);
    EXPECT_EQ(window->GetID(), 5);
    window->ApplyAttribute(L"name", L"renamed", TRUE);
    EXPECT_EQ(window->GetID(), 5);
}

TEST_F(XmlTest, RunTimeLayoutAttributesAskTheParentForALayout) {
    TestContainer host(300, 300);
    SWindow* window = AddChild(host.Root(), L"w");
    host.Layout();
    ASSERT_FALSE(host.Root()->IsLayoutDirty());
    window->ApplyAttribute(L"colorBkgnd", L"#102030", FALSE);
    EXPECT_FALSE(host.Root()->IsLayoutDirty());
    EXPECT_GE(window->ApplyAttribute(L"pos", L"10,10,50,50", FALSE), 0);
    EXPECT_TRUE(host.Root()->IsLayoutDirty());
    host.Layout();
    EXPECT_EQ(window->GetWindowRect().right, 50);
}

}  // namespace
}  // namespace window_test
