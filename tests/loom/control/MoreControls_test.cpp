// The button's hover fade, the toggle, the group box, the icon and the animated image.
#include <string>
#include <vector>

#include "control/SAnimateImgWnd.h"
#include "control/SButton.h"
#include "control/SGroup.h"
#include "control/SIconWnd.h"
#include "control/SToggle.h"
#include "control_fixture.h"
#include "reference_image.h"
#include "timeline_container.h"

namespace control_test {
namespace {

using namespace LOOM;

// Events that reach the container are kept by id, so the tests tally starts and stops by these two
// numbers.
constexpr int kEventAnimateStart = 22100;
constexpr int kEventAnimateStop = 22101;

// Each tag must give a window that reports the same tag and also answers to the base class name.
// No container takes these windows over, so the test gives back the reference it received itself.
TEST_F(ControlTest, MoreTagsMakeTheirClasses) {
    for (const wchar_t* tag : {L"toggle", L"group", L"icon", L"animateimg"}) {
        SWindow* window = SApplication::GetSingletonPtr()->CreateWindowByTag(tag);
        ASSERT_NE(window, nullptr) << tag;
        EXPECT_STREQ(window->GetClassTag(), tag);
        EXPECT_TRUE(window->IsClassName(L"window"));
        window->Release();
    }
}

// The fade is followed through GetFadeAlpha and through whether the button is registered on the
// host's timeline. A fading button is registered from the state change until its alpha reaches
// 255; at rest it reads 255 and is not registered.
TEST_F(ControlTest, HoverFadeRunsNineTicksOnlyBetweenNormalAndHover) {
    TimelineContainer host(200, 100);
    Load(host, R"(<root><button name="b" skin="btn" animate="1" pos="10,10,@80,@30">Go</button>
                       <button name="still" skin="btn" pos="100,10,@80,@30">Stay</button></root>)");
    auto* b = Find<SButton>(host, L"b");
    auto* still = Find<SButton>(host, L"still");
    ASSERT_TRUE(b && still);
    EXPECT_EQ(b->GetFadeAlpha(), 255);

    struct Case {
        const char* what;
        DWORD from;
        DWORD to;
        bool fades;
    } cases[] = {
        {"normal to hover", 0, WndState_Hover, true},
        {"hover to normal", WndState_Hover, 0, true},
        {"hover to pushed", WndState_Hover, WndState_Hover | WndState_PushDown, false},
        {"checked to checked and hovered", WndState_Check, WndState_Check | WndState_Hover, false},
    };
    for (const Case& c : cases) {
        // The first argument sets bits and the second clears them. Clearing the complement within
        // the low eight bits leaves the button in exactly the starting state, whatever the
        // previous case left behind.
        b->ModifyState(c.from, ~c.from & 0xFF, FALSE);
        host.Tick(20);  // any earlier fade has ended
        b->ModifyState(c.to, ~c.to & 0xFF, TRUE);
        EXPECT_EQ(host.Has(b), c.fades) << c.what;
        // A case without a fade has no alpha to trace, and the button is not on the timeline.
        if (!c.fades) continue;
        EXPECT_EQ(b->GetFadeAlpha(), 50) << c.what;
        host.Tick(8);
        // The alpha starts at 50 and gains 25 a tick: 50 + 8 * 25 = 250. The ninth tick would give
        // 275, so it ends at 255 and the button leaves the timeline.
        EXPECT_EQ(b->GetFadeAlpha(), 250) << c.what;
        host.Tick(1);
        EXPECT_EQ(b->GetFadeAlpha(), 255) << c.what;
        EXPECT_FALSE(host.Has(b)) << c.what;
    }
    // No fade without "animate", and none while the button holds the mouse.
    still->ModifyState(WndState_Hover, 0, TRUE);
    EXPECT_FALSE(host.Has(still));
    // All low state bits are cleared first, so the hover below is a true change from normal and
    // only the mouse capture can be what prevents the fade.
    b->ModifyState(0, 0xFF, FALSE);
    b->SetCapture();
    b->ModifyState(WndState_Hover, 0, TRUE);
    EXPECT_FALSE(host.Has(b));
    b->ReleaseCapture();
    // A resize stops a running fade.
    b->ModifyState(0, WndState_Hover, TRUE);
    ASSERT_TRUE(host.Has(b));
    // The corner stays at 10,10 and only the width grows, from 80 to 110, so it is the change of
    // size that ends the fade.
    RECT wider{10, 10, 120, 40};
    b->Move(&wider);
    EXPECT_FALSE(host.Has(b));
    EXPECT_EQ(b->GetFadeAlpha(), 255);
    EXPECT_EQ(b->ApplyAttribute(L"animateStep", L"0x164", FALSE), S_FALSE);  // low 8 bits: 100
    b->ModifyState(WndState_Hover, 0, TRUE);
    host.Tick(2);
    // 0x164 is 256 + 100, so the step is now 100 and two ticks give 50 + 2 * 100 = 250.
    EXPECT_EQ(b->GetFadeAlpha(), 250);
    // The button is destroyed in mid-fade, one tick before the end. It has to take itself off the
    // timeline, or the next tick would reach a window that is gone.
    b->DestroySelf();
    EXPECT_EQ(host.HandlerCount(), 0u);
}

// Pressing only changes the painted part; the flip comes with the release, and only when that lies
// inside the control. The toggle covers 10 to 26 both ways, so 15,15 is inside and 150,90 is
// outside.
TEST_F(ControlTest, ToggleFlipsOnAClickInside) {
    window_test::TestContainer host(200, 100);
    Load(host, R"(<root><toggle name="t" pos="10,10,@16,@16"/><toggle name="on" toggled="1" pos="40,10,@16,@16"/></root>)");
    auto* t = Find<SToggle>(host, L"t");
    auto* on = Find<SToggle>(host, L"on");
    ASSERT_TRUE(t && on);
    EXPECT_TRUE(on->GetToggle());
    // The part is 0 for normal, 1 for hover or 2 for pushed, plus 3 when toggled. Here that is 0 +
    // 3; a pushed toggle gives 2 when off and 5 when on.
    EXPECT_EQ(on->TogglePart(), 3);
    struct Case {
        const char* what;
        LPARAM up;
        bool toggled;
    } cases[] = {{"inside", MAKELPARAM(15, 15), true}, {"inside again", MAKELPARAM(15, 15), false},
                 {"released outside", MAKELPARAM(150, 90), false}};
    // The cases run in order on one control, each from the state the last one left: off to on, on
    // to off, then off and unchanged.
    for (const Case& c : cases) {
        bool before = t->GetToggle() != FALSE;
        t->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(15, 15));
        EXPECT_EQ(t->TogglePart(), before ? 5 : 2) << c.what;  // pushed, before the flip
        t->SendSwndMessage(WM_LBUTTONUP, 0, c.up);
        EXPECT_EQ(t->GetToggle() != FALSE, c.toggled) << c.what;
    }
    t->ModifyState(WndState_Hover, 0, FALSE);
    EXPECT_EQ(t->TogglePart(), 1);
}

// A child's position counts from the content area, not from the group's own corner. With a header
// of 24, a child placed at 0,0 therefore has its window top at 24.
TEST_F(ControlTest, GroupReservesItsHeaderAndRefusesEmptyColours) {
    window_test::TestContainer host(200, 120);
    Load(host, R"(<root><group name="g" pos="0,0,@200,@100" headerHeight="24">Title
        <text name="inside" pos="0,0,@50,@20">x</text></group></root>)");
    auto* g = Find<SGroup>(host, L"g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetContentArea().top, 24);
    EXPECT_EQ(host.Root()->FindChildByName(L"inside")->GetWindowRect().top, 24);
    EXPECT_EQ(g->ApplyAttribute(L"colorLine1", L"", FALSE), E_FAIL);
    EXPECT_EQ(g->ApplyAttribute(L"colorLine2", L"#102030", FALSE), S_FALSE);
}

// Makes an opaque icon of one colour, which the caller owns. The mask holds one bit per pixel in
// rows padded to 16 bits, so the size must be a multiple of 16: for 16 that is 16 * 16 / 8 = 32
// bytes. CreateIconIndirect copies both bitmaps, which is why they are deleted here.
HICON MakeIcon(int size) {
    std::vector<uint32_t> colour(size * size, 0xFF3366CC);
    std::vector<BYTE> mask(size * size / 8, 0);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = CreateBitmap(size, size, 1, 32, colour.data());
    info.hbmMask = CreateBitmap(size, size, 1, 1, mask.data());
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return icon;
}

// SetIcon hands the icon over to the control, so the test destroys none of the icons it makes.
// Windows puts an icon's hot spot at its centre, 8 for a 16-pixel icon, and twice that is the
// measured 16. Without an icon the width is 0.
TEST_F(ControlTest, IconOwnsItsIconAndMeasuresByTheHotSpot) {
    window_test::TestContainer host(100, 60);
    Load(host, R"(<root><icon name="i" pos="10,10,@32,@32"/></root>)");
    auto* icon = Find<SIconWnd>(host, L"i");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->MeasureDesiredSize(nullptr).cx, 0);
    HICON first = MakeIcon(16);
    ASSERT_NE(first, nullptr);
    icon->SetIcon(first);
    EXPECT_EQ(icon->MeasureDesiredSize(nullptr).cx, 16);
    icon->SetIcon(first);  // the same icon: kept, not destroyed
    ICONINFO info{};
    // GetIconInfo succeeds only on a live icon, which shows that setting the same handle again did
    // not destroy it. It also creates two new bitmaps that the caller has to delete.
    EXPECT_TRUE(GetIconInfo(first, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    HICON second = MakeIcon(32);
    icon->SetIcon(second);
    EXPECT_EQ(icon->GetIcon(), second);
    EXPECT_EQ(icon->MeasureDesiredSize(nullptr).cy, 32);
    host.PaintAll();
    // The point 20,20 lies inside the icon, which covers 10 to 42, and rows are 100 pixels long.
    // The mask drops the alpha byte before comparing.
    EXPECT_EQ(host.Pixels()[20 * 100 + 20] & 0xFFFFFF, 0x3366CCu);
    // A reference that does not load leaves the control empty.
    EXPECT_EQ(icon->ApplyAttribute(L"src", L"no_such_icon:16", FALSE), S_OK);
    EXPECT_EQ(icon->GetIcon(), nullptr);
}

// The frame moves on at tick 1 and then at every sixth tick: 7, 13, 19 and so on. Frame 0 comes
// round at tick 19 and again at tick 43, where two repeats are done.
TEST_F(ControlTest, AnimatedImageStopsAfterItsRepeatsAndPausesWhileHidden) {
    TimelineContainer host(200, 100);
    // "btn" has four pictures: a loop is four frames.
    Load(host, R"(<root><window name="page" pos="0,0,-0,-0">
      <animateimg name="a" skin="btn" speed="50" repeat="2" pos="0,0,@20,@20"/>
      <animateimg name="manual" skin="btn" autoStart="0" pos="30,0,@20,@20"/></window></root>)");
    auto* a = Find<SAnimateImgWnd>(host, L"a");
    auto* manual = Find<SAnimateImgWnd>(host, L"manual");
    ASSERT_TRUE(a && manual);
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_FALSE(manual->IsPlaying());
    EXPECT_FALSE(host.Has(manual));

    // Loading already started the first image. Clearing the record here lets the later counts
    // begin at zero, so that the single start seen below belongs to the manual one.
    host.events.clear();
    host.Tick(1);
    EXPECT_EQ(a->GetCurrentFrame(), 1);
    host.Tick(5);
    EXPECT_EQ(a->GetCurrentFrame(), 1);  // a frame stays six ticks at speed 50
    host.Tick(1);
    EXPECT_EQ(a->GetCurrentFrame(), 2);

    // Hidden it pauses on its frame and keeps playing; shown again it goes on.
    host.Root()->FindChildByName(L"page")->SetVisible(FALSE);
    // Only the page was hidden, so the image has to follow the visibility of its parent and not
    // just its own.
    EXPECT_FALSE(host.Has(a));
    EXPECT_TRUE(a->IsPlaying());
    // Thirty ticks would be five frame changes if the image were still on the timeline.
    host.Tick(30);
    EXPECT_EQ(a->GetCurrentFrame(), 2);
    host.Root()->FindChildByName(L"page")->SetVisible(TRUE);
    EXPECT_TRUE(host.Has(a));

    // Two loops of four frames: the second wrap to frame 0 stops it, once.
    host.Tick(200);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(host.Has(a));
    EXPECT_EQ(a->GetCurrentFrame(), 0);
    EXPECT_EQ(Count(host, kEventAnimateStop), 1);
    // Stopping an image that has already stopped reports FALSE and fires no further event; the
    // final count of 2 depends on that.
    EXPECT_FALSE(a->Stop());

    manual->Start();
    EXPECT_TRUE(host.Has(manual));
    EXPECT_EQ(Count(host, kEventAnimateStart), 1);
    manual->Start();
    EXPECT_EQ(Count(host, kEventAnimateStart), 1);
    // Destroying a playing image counts as a stop: one event came from the first image and this is
    // the second.
    manual->DestroySelf();
    EXPECT_FALSE(host.Has(manual));
    EXPECT_EQ(Count(host, kEventAnimateStop), 2);
}

// The states are set and the ticks run before anything is painted, so the picture shows one fixed
// moment of the fade and the animation.
TEST_F(ControlTest, MoreControlsPaintAsTheReference) {
    TimelineContainer host(300, 110);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    Load(host, R"(<root>
      <group name="g" pos="10,6,@180,@96" colorLine1="#FFFFFF" colorLine2="#8090A0" round="6">Connection
        <button name="fade" skin="btn" animate="1" pos="10,10,@90,@28">Fading</button>
        <toggle name="t1" pos="110,16,@16,@16"/><toggle name="t2" toggled="1" pos="134,16,@16,@16"/>
        <animateimg name="a" skin="btn" pos="10,46,@40,@20"/>
      </group>
      <group name="right" align="right" pos="200,6,@90,@96">Right
        <icon name="i" pos="20,10,@32,@32"/></group></root>)");
    Find<SIconWnd>(host, L"i")->SetIcon(MakeIcon(32));
    Find<SButton>(host, L"fade")->ModifyState(WndState_Hover, 0, TRUE);
    // Four ticks bring the fade alpha to 50 + 4 * 25 = 150.
    host.Tick(4);  // the fade half way, the animation on its second frame
    // The buffer starts out white, so pixels that no control paints have a known value in the
    // comparison.
    host.FillPixels(0xFFFFFFFF);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 300, 110, std::string(HARLUNE_CONTROL_REFERENCE_DIR) + "/more.png");
}

}  // namespace
}  // namespace control_test
