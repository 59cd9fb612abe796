// The element tree, identity and texts of the window element.
#include "window_fixture.h"

namespace window_test {
namespace {

using namespace LOOM;

TEST_F(WindowTest, NewWindowDefaults) {
    SRefPtr<SWindow> window;
    // A new window starts with one reference, which Attach takes over. Clearing the pointer at the
    // end therefore destroys the window.
    window.Attach(new SWindow());
    EXPECT_NE(window->GetHandle(), 0u);
    EXPECT_EQ(SWindowMgr::GetSingletonPtr()->LookupWindow(window->GetHandle()), window.Get());
    EXPECT_STREQ(window->GetClassTag(), L"window");
    EXPECT_TRUE(window->IsClassName(L"window"));
    EXPECT_FALSE(window->IsClassName(L"Window"));
    EXPECT_EQ(window->GetObjectKind(), 1);
    // The name of an unnamed window is an empty string, not null, so it can be compared without a
    // null check.
    ASSERT_NE(window->GetName(), nullptr);
    EXPECT_STREQ(window->GetName(), L"");
    EXPECT_TRUE(window->IsVisible(FALSE));
    EXPECT_TRUE(window->IsDisplay());
    EXPECT_FALSE(window->IsFocusable());
    EXPECT_TRUE(window->IsLayoutDirty());
    EXPECT_EQ(window->GetState(), 0u);
    EXPECT_EQ(window->GetEventSet()->GetEventCount(), 14);
    // Filling the parent in both directions is the default; a window is sized by its content only
    // when asked to be.
    EXPECT_TRUE(window->GetLayoutParam()->IsMatchParent(kLayoutBoth));
    // The handle is copied out first because the window is gone when the look-up is checked.
    SWND handle = window->GetHandle();
    window = nullptr;
    EXPECT_EQ(SWindowMgr::GetSingletonPtr()->LookupWindow(handle), nullptr);
}

TEST_F(WindowTest, InsertChildPlacesAndGetRelativeWalks) {
    TestContainer host(100, 100);
    SWindow* root = host.Root();
    SWindow* a = AddChild(root, L"a");
    SWindow* b = AddChild(root, L"b");
    auto* first = new SWindow();
    // The second argument names the sibling to insert after, or the front of the list. The order
    // grows from a, b to first, a, b, then first, a, middle, b, and at last gets `last` behind b,
    // which must also move the parent's last-child link.
    root->InsertChild(first, ICWND_FIRST);
    auto* middle = new SWindow();
    root->InsertChild(middle, a);
    auto* last = new SWindow();
    root->InsertChild(last, b);
    EXPECT_EQ(root->GetChildCount(), 5);
    std::vector<SWindow*> order;
    for (SWindow* w = root->GetRelative(GSW_FIRSTCHILD); w; w = w->GetRelative(GSW_NEXTSIBLING)) order.push_back(w);
    EXPECT_EQ(order, (std::vector<SWindow*>{first, a, middle, b, last}));
    EXPECT_EQ(root->GetRelative(GSW_LASTCHILD), last);
    EXPECT_EQ(middle->GetRelative(GSW_PREVSIBLING), a);
    EXPECT_EQ(middle->GetRelative(GSW_PARENT), root);
    EXPECT_EQ(middle->GetContainer(), &host);
    middle->SetOwner(b);
    EXPECT_EQ(middle->GetRelative(GSW_OWNER), b);
    // Codes outside the known relations, on either side, answer null.
    EXPECT_EQ(middle->GetRelative(6), nullptr);
    EXPECT_EQ(middle->GetRelative(-1), nullptr);

    // A child taken into another parent leaves its old list.
    b->InsertChild(a);
    EXPECT_EQ(root->GetChildCount(), 4);
    EXPECT_EQ(first->GetRelative(GSW_NEXTSIBLING), middle);
    EXPECT_EQ(a->GetParent(), b);

    EXPECT_TRUE(root->RemoveChild(middle));
    // The second call finds no such child and reports failure.
    EXPECT_FALSE(root->RemoveChild(middle));
    EXPECT_EQ(middle->GetParent(), nullptr);
    // Removal leaves the window alive with no parent to hold it, so the test drops the reference
    // itself.
    middle->Release();
}

TEST_F(WindowTest, FindChildSearchesChildrenFirstThenSubtreesInOrder) {
    TestContainer host(100, 100);
    SWindow* root = host.Root();
    // The tree is root { first { x { second } }, second { x { deep } } }. Id 7 is on first and on
    // the x under second, id 9 on deep.
    SWindow* first = AddChild(root, L"first");
    SWindow* second = AddChild(root, L"second");
    SWindow* underFirst = AddChild(first, L"x");
    SWindow* underSecond = AddChild(second, L"x");
    SWindow* deep = AddChild(underSecond, L"deep");
    SWindow* sameAsChild = AddChild(underFirst, L"second");
    first->ApplyAttribute(L"id", L"7", TRUE);
    underSecond->ApplyAttribute(L"id", L"7", TRUE);
    deep->ApplyAttribute(L"id", L"9", TRUE);

    // Neither x is a direct child, so the subtrees are searched in child order and the one under
    // first wins.
    EXPECT_EQ(root->FindChildByName(L"x"), underFirst);
    EXPECT_EQ(root->FindChildByName(L"second"), second);  // a direct child before any grandchild
    EXPECT_NE(sameAsChild, second);
    // The last argument limits the levels searched: 1 covers direct children only, and deep, on
    // level 3, is missed with 2 and found with 3. With 0 nothing is searched, and -1 sets no
    // limit.
    EXPECT_EQ(root->FindChildByName(L"x", 1), nullptr);
    EXPECT_EQ(root->FindChildByName(L"deep", 2), nullptr);
    EXPECT_EQ(root->FindChildByName(L"deep", 3), deep);
    EXPECT_EQ(root->FindChildByName(L"deep", -1), deep);
    EXPECT_EQ(root->FindChildByName(L"deep", 0), nullptr);
    EXPECT_EQ(root->FindChildByName(L"DEEP"), nullptr);
    EXPECT_EQ(root->FindChildByName(nullptr), nullptr);
    EXPECT_EQ(root->FindChildById(7, 1), first);
    // The search covers only what lies below second, so first, which has the same id, does not
    // come into it.
    EXPECT_EQ(second->FindChildById(7), underSecond);
    EXPECT_EQ(root->FindChildById(9, 2), nullptr);
    EXPECT_EQ(root->FindChildById(9, -1), deep);
    // 0 means that a window has no id, so it matches none.
    EXPECT_EQ(root->FindChildById(0), nullptr);
    EXPECT_EQ(root->FindChildByName2<SWindow>(L"deep"), deep);
}

TEST_F(WindowTest, SetWindowTextRequestsLayoutOnlyWhenSizedByContent) {
    TestContainer host(100, 100);
    SWindow* filling = AddChild(host.Root(), L"fill");
    SWindow* sized = AddChild(host.Root(), L"wrap");
    sized->GetLayoutParam()->SetWrapContent(kLayoutBoth);
    // Windows start with a dirty layout, so a pass is needed before a new request can be noticed.
    host.Layout();
    ASSERT_FALSE(host.Root()->IsLayoutDirty());

    // The filling window goes first: once the other one has marked the root dirty, a request from
    // this one could no longer be told apart.
    filling->SetWindowText(L"hello");
    EXPECT_STREQ(filling->GetWindowText(TRUE), L"hello");
    EXPECT_FALSE(host.Root()->IsLayoutDirty());
    sized->SetWindowText(L"hello");
    EXPECT_TRUE(host.Root()->IsLayoutDirty());
}

TEST_F(WindowTest, DestroyingAWindowDestroysItsSubtree) {
    TestContainer host(100, 100);
    SWindow* parent = AddChild(host.Root(), L"parent");
    SWindow* child = AddChild(parent, L"child");
    SWindow* grandchild = AddChild(child, L"grandchild");
    std::vector<std::wstring> destroyed;
    for (SWindow* w : {parent, child, grandchild}) {
        // The window pointer is captured by value because the loop variable changes; the list is
        // shared by reference so that all three handlers write to it.
        Subscribe(w, EventSwndDestroy::EventID, [&destroyed, w](EventArgs*) {
            destroyed.push_back(w->GetName());
            return false;
        });
    }
    // The handles are saved now because parent and child may not be touched once they are
    // destroyed.
    SWND handles[] = {parent->GetHandle(), child->GetHandle(), grandchild->GetHandle()};
    // Unlike Attach, this constructor adds a reference of its own, which keeps the grandchild
    // alive through the destruction.
    SRefPtr<SWindow> keep(grandchild);  // someone still holds the grandchild
    EXPECT_TRUE(parent->DestroySelf());
    // The event runs from the top down, and each window can still give its name while handling it.
    EXPECT_EQ(destroyed, (std::vector<std::wstring>{L"parent", L"child", L"grandchild"}));
    EXPECT_EQ(host.Root()->GetChildCount(), 0);
    EXPECT_EQ(SWindowMgr::GetSingletonPtr()->LookupWindow(handles[0]), nullptr);
    EXPECT_EQ(SWindowMgr::GetSingletonPtr()->LookupWindow(handles[1]), nullptr);
    // A handle stays valid as long as its object lives, not as long as the window is in a tree.
    EXPECT_EQ(SWindowMgr::GetSingletonPtr()->LookupWindow(handles[2]), grandchild);
    EXPECT_EQ(keep->GetParent(), nullptr);
}

}  // namespace
}  // namespace window_test
