// The application's animation skins and controls: GIF frames and their delays on the
// timeline, the spinner's steps, and the marquee text.
#include <string>
#include <vector>

#include "IImgDecoder.h"
#include "ResourceLoaders.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"
#include "control/ext/ExtControls.h"
#include "control/ext/SGifPlayer.h"
#include "control/ext/SLoading.h"
#include "control/ext/SScrollText.h"
#include "control/ext/SSkinGif.h"
#include "control/ext/SSkinLoading.h"
#include "control_fixture.h"
#include "reference_image.h"
#include "timeline_container.h"

namespace control_test {
namespace {

using namespace LOOM;

const char kExtSkins[] = R"(<skin>
  <gif name="ani2" src="gif:two_frames"/>
  <gif name="ani3" src="gif:no_delay"/>
  <gif name="still" src="imgx:still"/>
  <gif name="missing" src="gif:nothing_here"/>
  <gif name="bare" src="two_frames"/>
  <skinloading name="spin" src="imgx:halves"/>
  <skinloading name="ring" src="imgx:ring"/>
</skin>)";

class ExtControlTest : public ControlTest {
protected:
    static void SetUpTestSuite() {
        ControlTest::SetUpTestSuite();
        static bool ready = false;
        if (ready) return;
        ready = true;
        SApplication* app = SApplication::GetSingletonPtr();
        ASSERT_EQ(RegisterExtControls(*app), 5);
        // Images decode as in the program, through GDI+.
        IRenderFactory* render = app->GetRenderFactory();
        if (!render->GetImgDecoderFactory()) {
            IImgDecoderFactory* decoders = nullptr;
            ASSERT_TRUE(CreateImgDecoderFactoryGdip(&decoders));
            render->SetImgDecoderFactory(decoders);
            decoders->Release();
        }
        IResProvider* files = nullptr;
        ASSERT_TRUE(CreateResProviderOfType(kResProviderFiles, &files));
        ASSERT_TRUE(files->Init(reinterpret_cast<WPARAM>(HARLUNE_CONTROL_EXT_RES_DIR), 0));
        app->AddResProvider(files);
        files->Release();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(kExtSkins));
        auto* pool = new SSkinPool;
        ASSERT_EQ(pool->LoadSkins(doc.child("skin")), 7);
        SSkinPoolMgr::GetSingletonPtr()->PushSkinPool(pool);
        pool->Release();
    }

    template <class T>
    static T* Skin(const wchar_t* name) {
        return ObjectCast<T>(SSkinPoolMgr::GetSingletonPtr()->GetSkin(name, 100));
    }
};

TEST_F(ExtControlTest, RegistrationMakesEachClassOnce) {
    EXPECT_EQ(RegisterExtControls(*SApplication::GetSingletonPtr()), 0);  // nothing replaced
    struct Case {
        const wchar_t* tag;
        const wchar_t* base;
    } windows[] = {{L"gifplayer", L"window"}, {L"loading", L"window"}, {L"scrolltext", L"text"}};
    for (const Case& c : windows) {
        SWindow* window = SApplication::GetSingletonPtr()->CreateWindowByTag(c.tag);
        ASSERT_NE(window, nullptr) << c.tag;
        EXPECT_STREQ(window->GetClassTag(), c.tag);
        EXPECT_TRUE(window->IsClassName(c.base));
        EXPECT_TRUE(window->IsClassName(L"window"));
        window->Release();
    }
    ISkinObj* gif = SApplication::GetSingletonPtr()->CreateSkinByTag(L"gif");
    ASSERT_NE(gif, nullptr);
    EXPECT_TRUE(gif->IsClassName(L"skinani"));
    EXPECT_TRUE(gif->IsClassName(L"skinObjBase"));
    EXPECT_FALSE(gif->IsClassName(L"skinloading"));
    gif->Release();
    EXPECT_EQ(SApplication::GetSingletonPtr()->CreateSkinByTag(L"skinani"), nullptr);  // a base name only
}

TEST_F(ExtControlTest, GifSkinReadsFramesAndDelays) {
    auto* ani = Skin<SSkinGif>(L"ani2");
    auto* still = Skin<SSkinGif>(L"still");
    auto* missing = Skin<SSkinGif>(L"missing");
    ASSERT_TRUE(ani && still && missing);
    EXPECT_EQ(ani->GetPartCount(), 2);
    EXPECT_EQ(ani->GetPartSize().cx, 8);
    EXPECT_EQ(ani->GetFrameDelayOf(0), 10);
    EXPECT_EQ(ani->GetFrameDelayOf(1), 50);
    EXPECT_EQ(ani->GetFrameDelayOf(2), -1);
    // A still picture is one frame without a delay.
    EXPECT_EQ(still->GetPartCount(), 1);
    EXPECT_EQ(still->GetFrameDelay(), -1);
    EXPECT_EQ(still->GetPartSize().cx, 20);
    // A reference without a type names a resource of type "gif".
    auto* bare = Skin<SSkinGif>(L"bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetPartCount(), 2);
    EXPECT_EQ(missing->GetPartCount(), 0);
    EXPECT_EQ(missing->GetPartSize().cx, 0);

    // Bytes that are no image leave the frames as they were.
    const char junk[] = "certainly not an image";
    EXPECT_EQ(ani->LoadFromMemory(junk, sizeof junk), 0);
    EXPECT_EQ(ani->GetPartCount(), 2);

    // Drawing a frame makes it current; -1 or an index outside repeats the frame drawn last.
    IRenderTarget* target = nullptr;
    ASSERT_TRUE(SApplication::GetSingletonPtr()->GetRenderFactory()->CreateRenderTarget(&target, 8, 4));
    RECT rect{0, 0, 8, 4};
    for (int part : {1, -1, 7}) {
        ani->DrawPart(target, &rect, part);
        EXPECT_EQ(ani->GetCurrentFrame(), 1) << part;
        EXPECT_EQ(target->GetPixel(2, 2) & 0xFFFFFF, 0x0000FFu) << part;  // blue
    }
    ani->DrawPart(target, &rect, 0);
    EXPECT_EQ(target->GetPixel(2, 2) & 0xFFFFFF, 0xFF0000u);  // red
    EXPECT_EQ(ani->GetFrameDelay(), 10);
    missing->DrawPart(target, &rect, 0);  // nothing to draw, no fault
    target->Release();
}

TEST_F(ExtControlTest, SpinnerTurnsAFullTurnInNinetySteps) {
    auto* spin = Skin<SSkinLoading>(L"spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetPartCount(), 90);
    EXPECT_EQ(spin->StepAngle(1), -4.0f);
    EXPECT_EQ(spin->StepAngle(45), -180.0f);
    IRenderTarget* target = nullptr;
    ASSERT_TRUE(SApplication::GetSingletonPtr()->GetRenderFactory()->CreateRenderTarget(&target, 20, 20));
    RECT rect{0, 0, 20, 20};
    struct Case {
        int part;
        int current;
        COLORREF left;  // 0xRRGGBB
    } cases[] = {{0, 0, 0xFF0000}, {45, 45, 0x0000FF}, {-1, 45, 0x0000FF}, {90, 45, 0x0000FF}, {0, 0, 0xFF0000}};
    for (const Case& c : cases) {
        target->ClearRect(&rect, 0);
        spin->DrawPart(target, &rect, c.part);
        EXPECT_EQ(spin->GetCurrentStep(), c.current) << c.part;
        EXPECT_EQ(target->GetPixel(3, 10) & 0xFFFFFF, c.left) << c.part;
        EXPECT_EQ(target->GetPixel(16, 10) & 0xFFFFFF, c.left ^ 0xFF00FF) << c.part;
    }
    target->Release();
    ISkinObj* refused = SApplication::GetSingletonPtr()->CreateSkinByTag(L"skinloading");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->ApplyAttribute(L"src", L"imgx:nothing_here", FALSE), E_FAIL);
    EXPECT_EQ(refused->GetPartSize().cx, 0);
    refused->Release();
}

// The frame shown after each of n ticks.
std::vector<int> FramesOver(TimelineContainer& host, SGifPlayer* player, int ticks) {
    std::vector<int> frames;
    for (int i = 0; i < ticks; ++i) {
        host.Tick();
        host.PaintAll();
        frames.push_back(player->GetCurrentFrame());
    }
    return frames;
}

// How many ticks each run of equal values lasts, from the first change on.
std::vector<int> RunLengths(const std::vector<int>& values) {
    std::vector<int> runs;
    size_t i = 1;
    while (i < values.size() && values[i] == values[0]) ++i;
    while (i < values.size()) {
        size_t j = i;
        while (j < values.size() && values[j] == values[i]) ++j;
        if (j < values.size()) runs.push_back(static_cast<int>(j - i));
        i = j;
    }
    return runs;
}

TEST_F(ExtControlTest, GifPlayerShowsEachFrameForItsDelay) {
    TimelineContainer host(100, 60);
    Load(host, R"(<root>
      <gifplayer name="two" skin="ani2" pos="0,0"/>
      <gifplayer name="zero" skin="ani3" pos="20,0,@8,@4"/>
      <gifplayer name="still" skin="still" pos="40,0"/></root>)");
    auto* two = Find<SGifPlayer>(host, L"two");
    auto* zero = Find<SGifPlayer>(host, L"zero");
    auto* still = Find<SGifPlayer>(host, L"still");
    ASSERT_TRUE(two && zero && still);
    EXPECT_EQ(two->GetWindowRect().right, 8);  // sized by the frames
    EXPECT_TRUE(host.Has(two));
    EXPECT_TRUE(host.Has(zero));
    EXPECT_FALSE(host.Has(still));  // one frame never animates

    // Frame 0 (delay 10) stays 100 ms, frame 1 (delay 50) 500 ms.
    std::vector<int> frames = FramesOver(host, two, 130);
    EXPECT_EQ(frames[8], 0);
    EXPECT_EQ(frames[9], 1);
    EXPECT_EQ(RunLengths(frames), (std::vector<int>{50, 10, 50, 10}));
    // Without delays every frame stays 90 ms.
    std::vector<int> plain = FramesOver(host, zero, 40);
    EXPECT_EQ(RunLengths(plain), (std::vector<int>{9, 9, 9}));

    // Hidden players leave the timeline; shown again they come back.
    two->SetVisible(FALSE);
    EXPECT_FALSE(host.Has(two));
    two->SetVisible(TRUE);
    EXPECT_TRUE(host.Has(two));
    two->DestroySelf();
    EXPECT_FALSE(host.Has(two));
}

TEST_F(ExtControlTest, AnimationSkinsOfTheWrongClassAreRefused) {
    TimelineContainer host(100, 60);
    Load(host, R"(<root><gifplayer name="g" skin="ani2" pos="0,0"/><loading name="l" skin="spin" pos="20,0"/></root>)");
    auto* gif = Find<SGifPlayer>(host, L"g");
    auto* spinner = Find<SLoading>(host, L"l");
    ASSERT_TRUE(gif && spinner);
    struct Case {
        SWindow* window;
        const wchar_t* skin;
        HRESULT result;
    } cases[] = {{gif, L"spin", S_FALSE}, {gif, L"no_such_skin", E_FAIL}, {gif, L"btn", S_FALSE},
                 {spinner, L"ani2", S_FALSE}, {spinner, L"no_such_skin", E_FAIL}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.window->ApplyAttribute(L"skin", c.skin, FALSE), c.result) << c.skin;
    }
    // The skins they had still size them.
    EXPECT_EQ(gif->MeasureDesiredSize(nullptr).cx, 8);
    EXPECT_EQ(spinner->MeasureDesiredSize(nullptr).cx, 20);
    // A fitting skin set later restarts the animation from its first frame.
    host.Tick(10);
    EXPECT_EQ(gif->GetCurrentFrame(), 1);
    EXPECT_EQ(gif->ApplyAttribute(L"skin", L"ani3", FALSE), S_FALSE);
    EXPECT_EQ(gif->GetCurrentFrame(), 0);
}

TEST_F(ExtControlTest, LoadingTurnsOneStepPerTickWhileVisible) {
    TimelineContainer host(100, 60);
    Load(host, R"(<root><window name="page" pos="0,0,-0,-0"><loading name="l" skin="spin" pos="0,0"/></window></root>)");
    auto* spinner = Find<SLoading>(host, L"l");
    auto* page = host.Root()->FindChildByName(L"page");
    ASSERT_TRUE(spinner && page);
    EXPECT_TRUE(host.Has(spinner));
    host.Tick(45);
    EXPECT_EQ(spinner->GetCurrentStep(), 45);
    host.Tick(45);
    EXPECT_EQ(spinner->GetCurrentStep(), 0);  // one turn in 900 ms
    host.Tick(3);
    EXPECT_EQ(spinner->GetCurrentStep(), 3);
    page->SetVisible(FALSE);  // hiding the parent stops it
    EXPECT_FALSE(host.Has(spinner));
    page->SetVisible(TRUE);
    EXPECT_TRUE(host.Has(spinner));
}

// A step repaints only the ring the image turns through (a 40 x 40 image visible between radii
// 14 and 20), and what it leaves is what a whole repaint shows.
TEST_F(ExtControlTest, LoadingRepaintsOnlyTheRingItsImageTurnsThrough) {
    TimelineContainer host(100, 60);
    Load(host, R"(<root><loading name="l" skin="ring" pos="10,10"/></root>)");
    auto* spinner = Find<SLoading>(host, L"l");
    ASSERT_TRUE(spinner);
    host.PaintAll();
    host.Tick();
    struct Case {
        POINT point;
        bool dirty;
    } cases[] = {{{30, 30}, false},  // the centre, and around it in the hole
                 {{25, 30}, false},
                 {{30, 26}, false},
                 {{34, 34}, false},
                 {{30, 11}, true},   // on the ring: top, left, right, bottom
                 {{11, 30}, true},
                 {{48, 30}, true},
                 {{30, 48}, true},
                 {{16, 16}, true},   // the ring's diagonal
                 {{10, 10}, false},  // the image's corner, outside the ring
                 {{70, 30}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(host.IsDirtyAt(c.point), c.dirty) << c.point.x << "," << c.point.y;
    }
    for (int i = 0; i < 7; ++i) {
        host.RepaintDirty();
        host.Tick();
    }
    host.RepaintDirty();
    const std::vector<uint32_t> stepped = host.Pixels();
    host.PaintAll();
    EXPECT_EQ(stepped, host.Pixels()) << "a step left pixels of the one before";
}

// Between two paints the ring is invalidated once however many steps it turns (a timer wake
// runs several ticks), and each paint shows what painting every step would have left.
TEST_F(ExtControlTest, LoadingInvalidatesItsRingOncePerPaint) {
    TimelineContainer batched(100, 60), everyStep(100, 60);
    const char* layout = R"(<root><loading name="l" skin="ring" pos="10,10"/></root>)";
    Load(batched, layout);
    Load(everyStep, layout);
    auto* spinner = Find<SLoading>(batched, L"l");
    ASSERT_TRUE(spinner && Find<SLoading>(everyStep, L"l"));
    batched.PaintAll();
    everyStep.PaintAll();
    int before = batched.Invalidations();
    batched.Tick();
    everyStep.Tick();
    const int perStep = batched.Invalidations() - before;
    ASSERT_GT(perStep, 0);
    batched.RepaintDirty();
    everyStep.RepaintDirty();
    for (int frame = 0; frame < 6; ++frame) {
        before = batched.Invalidations();
        batched.Tick(5);
        EXPECT_EQ(batched.Invalidations() - before, perStep) << "frame " << frame;
        EXPECT_TRUE(batched.IsDirtyAt(POINT{30, 11}));
        batched.RepaintDirty();
        for (int step = 0; step < 5; ++step) {
            everyStep.Tick();
            everyStep.RepaintDirty();
        }
        EXPECT_EQ(batched.Pixels(), everyStep.Pixels()) << "frame " << frame << " shows another step";
    }
    EXPECT_EQ(spinner->GetCurrentStep(), 31);
    // Hidden before its step was painted, it turns again once shown and painted.
    batched.Tick();
    spinner->SetVisible(FALSE);
    spinner->SetVisible(TRUE);
    batched.RepaintDirty();
    before = batched.Invalidations();
    batched.Tick();
    EXPECT_EQ(batched.Invalidations() - before, perStep);
}

TEST_F(ExtControlTest, ScrollTextMovesOnlyWhenWiderThanItsWindow) {
    TimelineContainer host(300, 60);
    Load(host, R"(<root>
      <scrolltext name="fits" pos="0,0,@300,@20">Short</scrolltext>
      <scrolltext name="loop" pos="0,20,@40,@20">A text far wider than forty pixels</scrolltext>
      <scrolltext name="enter" rolltype="1" speed="0x14" pos="0,40,@40,@20">A text far wider than forty pixels</scrolltext>
      </root>)");
    auto* fits = Find<SScrollText>(host, L"fits");
    auto* loop = Find<SScrollText>(host, L"loop");
    auto* enter = Find<SScrollText>(host, L"enter");
    ASSERT_TRUE(fits && loop && enter);
    EXPECT_EQ(fits->GetTextWidth(), 0);
    EXPECT_FALSE(host.Has(fits));
    int width = loop->GetTextWidth();
    ASSERT_GT(width, 40);
    EXPECT_TRUE(host.Has(loop));
    EXPECT_EQ(loop->GetOffset(), 0);
    EXPECT_EQ(enter->GetOffset(), -40);  // starts just outside the right edge

    host.Tick(3);  // speed 20: one pixel every 30 ms
    EXPECT_EQ(loop->GetOffset(), 1);
    EXPECT_EQ(enter->GetOffset(), -39);
    host.Tick(2);
    EXPECT_EQ(loop->GetOffset(), 1);
    host.Tick(1);
    EXPECT_EQ(loop->GetOffset(), 2);
    // Past the full width: rolltype 0 starts again at 0, rolltype 1 beyond the right edge.
    host.Tick(3 * (width - 2));
    EXPECT_EQ(loop->GetOffset(), width);
    EXPECT_EQ(enter->GetOffset(), width - 40);
    host.Tick(3);
    EXPECT_EQ(loop->GetOffset(), 0);
    host.Tick(3 * 40);
    EXPECT_EQ(enter->GetOffset(), -40);

    // A new text is measured only when the window is sized again.
    fits->SetWindowText(L"Now a text that is a good deal wider than three hundred pixels, surely it is");
    EXPECT_EQ(fits->GetTextWidth(), 0);
    RECT narrower{0, 0, 200, 20};
    fits->Move(&narrower);
    EXPECT_GT(fits->GetTextWidth(), 200);
    EXPECT_TRUE(host.Has(fits));
    fits->DestroySelf();
    EXPECT_FALSE(host.Has(fits));
}

TEST_F(ExtControlTest, ExtControlsPaintAsTheReference) {
    TimelineContainer host(240, 60);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    Load(host, R"(<root>
      <gifplayer name="g" skin="ani2" pos="10,10,@32,@16"/>
      <loading name="l" skin="spin" pos="60,8,@20,@20"/>
      <scrolltext name="s" pos="100,8,@130,@20">A marquee text wider than its window</scrolltext>
      <scrolltext name="c" pos="100,32,@130,@20">Centred</scrolltext></root>)");
    host.Tick(60);  // frame 0 again, the spinner at step 60, the marquee 20 pixels along
    host.FillPixels(0xFFFFFFFF);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 240, 60, std::string(HARLUNE_CONTROL_REFERENCE_DIR) + "/ext.png");
}

}  // namespace
}  // namespace control_test
