// The layouts under real windows: created by their XML names, fed by the windows' attributes,
// placing the children of a window tree loaded from XML.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "SApplication.h"
#include "SWindow.h"
#include "SXml.h"
#include "layout_fixture.h"

using namespace LOOM;
using layout_test::RectIs;

namespace {

SApplication* App() {
    static SApplication* app = [] {
        IRenderFactory* factory = nullptr;
        CreateRenderFactoryGdi(&factory);
        auto* made = new SApplication(factory, nullptr);
        factory->Release();
        return made;
    }();
    return app;
}

// A root window loaded from the XML text and placed at (0, 0, width, height).
SWindow* LoadTree(const char* xml, int width, int height, SXmlDoc& doc) {
    EXPECT_TRUE(doc.LoadBuffer(xml, std::strlen(xml)));
    auto* root = new SWindow();
    EXPECT_TRUE(root->LoadXml(doc.first_child()));
    RECT r{0, 0, width, height};
    root->ApplyLayoutRect(&r);
    return root;
}

}  // namespace

TEST(LayoutWindows, EveryLayoutIsCreatedByItsName) {
    ASSERT_NE(App(), nullptr);
    const wchar_t* const kNames[] = {L"LoomLayout", L"linearLayout", L"hbox", L"VBox", L"gridlayout"};
    for (const wchar_t* name : kNames) {
        IObject* object = App()->CreateObject(SObjectInfo(name, kObjectKindLayout));
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->GetObjectKind(), kObjectKindLayout);
        ReleaseObject(object);
    }
    SWindow window;
    EXPECT_EQ(window.ApplyAttribute(L"layout", L"nosuchlayout", TRUE), E_INVALIDARG);
    EXPECT_EQ(window.ApplyAttribute(L"layout", L"vbox", TRUE), S_OK);
    EXPECT_TRUE(window.GetLayout()->IsClassName(L"linearLayout"));
}

TEST(LayoutWindows, ChildrenArePlacedByTheirParentsLayout) {
    ASSERT_NE(App(), nullptr);
    SXmlDoc doc;
    SWindow* root = LoadTree(
        "<window layout='vbox' padding='10,10,10,10'>"
        "  <window name='top' width='100' height='30' weight='1'/>"
        "  <window name='rest' height='40' weight='3' width='50' layout_gravity='center'/>"
        "</window>",
        220, 220, doc);
    // Content 200 x 200 at (10, 10): the spare 130 goes 33 and 97.
    EXPECT_TRUE(RectIs(root->FindChildByName(L"top")->GetWindowRect(), RECT{10, 10, 110, 73}));
    EXPECT_TRUE(RectIs(root->FindChildByName(L"rest")->GetWindowRect(), RECT{85, 73, 135, 210}));
    root->Release();

    SWindow* anchored = LoadTree(
        "<window>"
        "  <window name='fill' pos='0,0,-0,-0'/>"
        "  <window name='centred' pos='|-20,|-10,@40,@20'/>"
        "  <window name='a' id='5' pos='sib.right@6:0,0,@10,@10'/>"
        "  <window name='b' id='6' pos='sib.right@5:0,0,@10,@10'/>"
        "</window>",
        120, 80, doc);
    EXPECT_TRUE(RectIs(anchored->FindChildByName(L"fill")->GetWindowRect(), RECT{0, 0, 120, 80}));
    EXPECT_TRUE(RectIs(anchored->FindChildByName(L"centred")->GetWindowRect(), RECT{40, 30, 80, 50}));
    // A reference cycle: no rectangle that spans to a sentinel, just none.
    RECT cycle = anchored->FindChildByName(L"a")->GetWindowRect();
    EXPECT_TRUE(IsRectEmpty(&cycle));
    EXPECT_GT(cycle.left, 80);
    anchored->Release();
}

TEST(LayoutWindows, MeasuringFollowsTheChildren) {
    ASSERT_NE(App(), nullptr);
    SXmlDoc doc;
    SWindow* root = LoadTree(
        "<window layout='gridLayout' columnCount='2' interval='4'>"
        "  <window size='30,10'/><window size='20,12'/><window size='10,10' columnSpan='2'/>"
        "</window>",
        300, 300, doc);
    SIZE size{};
    root->GetLayout()->MeasureChildren(&size, root, 0x7FFFFF, 0x7FFFFF);
    // Columns 30 and 20 wide (the spanning child needs only 5 of each), rows 12 and 10 high.
    EXPECT_EQ(size.cx, 30 + 4 + 20);
    EXPECT_EQ(size.cy, 12 + 4 + 10);
    root->Release();
}
