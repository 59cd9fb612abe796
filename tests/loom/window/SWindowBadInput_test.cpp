// The layout reader fed truncated, malformed and hostile documents: no crash, no unbounded
// recursion or allocation, and what can be loaded is.
#include <functional>
#include <string>

#include "window_fixture.h"

namespace window_test {
namespace {

using namespace LOOM;

// Counts the levels below the window: 0 without children, 2 for a child that has a child. It
// recurses once per level, so it relies on the loader having limited the depth.
int Depth(SWindow* window) {
    int deepest = 0;
    for (SWindow* child = window->GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        deepest = std::max(deepest, 1 + Depth(child));
    }
    return deepest;
}

// One document and what must hold after it was loaded, laid out and, unless paint is false,
// painted. The check gets the root and finds its windows by name.
struct BadCase {
    const char* what;
    std::string xml;
    std::function<void(SWindow* root)> check;
    bool paint = true;  // a glyph thousands of pixels high takes seconds to draw
};

// Opens and closes the same number of elements, so the document is well formed and the loader's
// depth limit is tested, not the parser.
std::string Nested(int levels) {
    std::string xml = "<LOOM><root>";
    for (int i = 0; i < levels; ++i) xml += "<window>";
    for (int i = 0; i < levels; ++i) xml += "</window>";
    return xml + "</root></LOOM>";
}

TEST_F(WindowTest, BadLayoutsLoadWhatTheyCan) {
    const BadCase cases[] = {
        {"truncated", "<LOOM><root><window name=\"a\"><window name=\"b\"",
         [](SWindow* root) { EXPECT_EQ(root->GetChildCount(), 0); }},
        {"malformed colour and dimension",
         "<LOOM><root><window name=\"a\" colorBkgnd=\"#zz\" margin=\"abc,,x\" colorText=\"rgb(1,2)\">text</window></root></LOOM>",
         [](SWindow* root) {
             // A failed ASSERT leaves only this lambda, so the remaining cases still run.
             SWindow* a = root->FindChildByName(L"a");
             ASSERT_NE(a, nullptr);
             // Unreadable values do not cost the window its place in the tree or its text: the
             // background reads white and the margin 0.
             EXPECT_EQ(a->GetStyle().GetBkgndColor(), 0xFFFFFFu);
             EXPECT_EQ(a->GetStyle().GetMarginRect().left, 0);
             EXPECT_STREQ(a->GetWindowText(TRUE), L"text");
         }},
        {"absurd size", "<LOOM><root><window name=\"a\" pos=\"0,0,5000000,5000000\" cache=\"1\" layeredWindow=\"1\"/></root></LOOM>",
         [](SWindow* root) {
             SWindow* a = root->FindChildByName(L"a");
             ASSERT_NE(a, nullptr);
             EXPECT_GT(a->GetWindowRect().right, 100000);  // placed as written,
             EXPECT_EQ(a->GetCacheTarget(), nullptr);        // but no off-screen copy of that size
         }},
        {"absurd font", "<LOOM><root><window name=\"a\" font=\"size:99999999,weight:-5,charset:x\">x</window></root></LOOM>",
         [](SWindow* root) {
             IFont* font = root->FindChildByName(L"a")->GetStyle().GetTextFont(0);
             ASSERT_NE(font, nullptr);
             // A negative font height gives the character height, so the limit is a lower bound: a
             // size of 99999999 must be cut to 4095 or less.
             EXPECT_GE(font->GetHeight(), -4095);
         },
         false},
        {"nesting without end", Nested(1000), [](SWindow* root) { EXPECT_EQ(Depth(root), 64); }},
        {"unknown attributes and ids",
         "<LOOM><root><window name=\"a\" id=\"IDOKAY\" nonsense=\"1\" visible=\"0\" alpha=\"-7\"/></root></LOOM>",
         [](SWindow* root) {
             SWindow* a = root->FindChildByName(L"a");
             ASSERT_NE(a, nullptr);
             // An unknown id name becomes 0, and the negative alpha is raised to 0 instead of
             // wrapping to a large byte.
             EXPECT_EQ(a->GetID(), 0);
             EXPECT_FALSE(a->IsVisible(TRUE));
             EXPECT_EQ(a->GetStyle().GetAlpha(), 0);
         }},
    };
    for (const BadCase& c : cases) {
        // Names the case in each failure, which the shared loop would otherwise not tell.
        SCOPED_TRACE(c.what);
        // A new host for each case, so no window or style of one document reaches the next.
        TestContainer host(370, 600);
        SXmlDoc doc;
        // A document the parser refuses is not an error here: the root stays empty, and layout,
        // painting and the check still run on it.
        if (doc.LoadBuffer(c.xml.data(), c.xml.size())) {
            host.Root()->LoadXml(XmlChild(XmlChild(doc, L"LOOM"), L"root"));
        }
        host.Layout();
        if (c.paint) host.PaintAll();
        c.check(host.Root());
    }
}

}  // namespace
}  // namespace window_test
