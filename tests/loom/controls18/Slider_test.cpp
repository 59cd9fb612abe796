// The slider: the rectangles of its parts, a click on the rail that places the value and goes
// on as a drag, drags past either end and out of the window, an empty range, and its look.
#include "control/SSliderBar.h"
#include "control_fixture.h"
#include "controls18_skins.h"
#include "reference_image.h"
#include "window_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

class SliderTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        PushControls18Skins();
    }
    // Builds one slider named "s" from the caller's attributes, which carry its pos, range and
    // value. The finished XML has to fit 512 bytes, because snprintf cuts a longer one short and
    // the load would then see broken markup.
    SSliderBar* Make(TestContainer& host, const char* attrs) {
        char xml[512];
        std::snprintf(xml, sizeof xml,
                      R"(<root><sliderbar name="s" thumbSkin="slider.thumb" bkgndSkin="slider.rail" posSkin="slider.fill" %s/></root>)",
                      attrs);
        Load(host, xml);
        return Find<SSliderBar>(host, L"s");
    }
    // MAKELPARAM keeps 16 bits of each coordinate, so x -300 travels as 65236. The drag test
    // relies on the slider reading it back as signed: taken as unsigned it would land on the
    // maximum instead of 0.
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
    static bool Is(const RECT& rc, int l, int t, int r, int b) { return rc.left == l && rc.top == t && rc.right == r && rc.bottom == b; }
};

// Checks the part rectangles against hand-worked numbers. The 10-pixel thumb is centred on its
// value, so the rail gives up half a thumb at each end: 210 pixels leave 5 to 205. Value 50 of 0
// to 100 fills 100 of those 200 pixels, which puts the thumb's centre at 105 and its edges at 100
// and 110. Across the bar, the 4-pixel rail is centred in 20, from 8 to 12.
TEST_F(SliderTest, PartsAlongAndAcrossTheBar) {
    TestContainer host(260, 60);
    SSliderBar* s = Make(host, R"(pos="0,0,@210,@20" value="50")");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Is(s->GetPartRect(SSliderBar::kRail), 5, 8, 205, 12));
    EXPECT_TRUE(Is(s->GetPartRect(SSliderBar::kFilled), 5, 8, 105, 12));
    EXPECT_TRUE(Is(s->GetPartRect(SSliderBar::kThumb), 100, 2, 110, 18));
    EXPECT_TRUE(Is(s->GetPartRect(SSliderBar::kRailDrawn), 5, 8, 205, 12));
    // The points tell overlapping and neighbouring parts apart: (105, 3) lies above the rail but
    // inside the thumb's 2 to 18, (150, 3) at the same height is beside the rail, and x 2 falls in
    // the half thumb left free before the rail starts at 5.
    struct Hit {
        int x, y, part;
    } hits[] = {{105, 3, SSliderBar::kThumb}, {50, 10, SSliderBar::kFilled}, {150, 10, SSliderBar::kRail},
                {150, 3, SSliderBar::kNoPart}, {2, 10, SSliderBar::kNoPart}};
    for (const Hit& h : hits) EXPECT_EQ(s->HitTestPart(POINT{h.x, h.y}), h.part) << h.x << "," << h.y;
    // With this attribute the drawn rail covers the whole 210 pixels. The filled part gains the
    // first 5 pixels as well but still ends at the thumb's centre, 105, so the value's position
    // does not shift.
    s->ApplyAttribute(L"thumbInRail", L"1", FALSE);
    EXPECT_TRUE(Is(s->GetPartRect(SSliderBar::kFilled), 0, 8, 105, 12)) << "from the very edge";
    EXPECT_TRUE(Is(s->GetPartRect(SSliderBar::kRailDrawn), 0, 8, 210, 12));
    // Across the bar the wanted size follows the thumb, which at 16 is taller than the 4-pixel
    // rail.
    EXPECT_EQ(s->MeasureDesiredSize(nullptr).cx, 100);
    EXPECT_EQ(s->MeasureDesiredSize(nullptr).cy, 16);

    TestContainer plain(260, 60);
    // These rail skins come from outside the slider set. The rail thickness then falls back to 16
    // / 4 = 4, giving the same rectangle as before.
    Load(plain, R"(<root><sliderbar name="s" thumbSkin="slider.thumb" bkgndSkin="prog.bkgnd" posSkin="prog.bar" pos="0,0,@210,@20"/></root>)");
    auto* colourRail = Find<SSliderBar>(plain, L"s");
    ASSERT_NE(colourRail, nullptr);
    EXPECT_TRUE(Is(colourRail->GetPartRect(SSliderBar::kRail), 5, 8, 205, 12)) << "a plain colour rail is a quarter of the thumb";

    TestContainer tall(60, 260);
    SSliderBar* v = Make(tall, R"(pos="0,0,@20,@210" vertical="1" value="100")");
    ASSERT_NE(v, nullptr);
    // Turned on its side the thumb is 16 long and 10 across; the rail 4 long and 10 across.
    EXPECT_TRUE(Is(v->GetPartRect(SSliderBar::kThumb), 5, 194, 15, 210));
    // Half of the 16-long thumb is kept free at each end, so the rail runs from 8 to 210 - 8 =
    // 202. Value 100 centres the thumb on 202, which shows that values grow downwards.
    EXPECT_TRUE(Is(v->GetPartRect(SSliderBar::kRail), 5, 8, 15, 202));
}

TEST_F(SliderTest, AClickOnTheRailPlacesTheValueAndDragsOnToTheEnds) {
    TestContainer host(260, 60);
    SSliderBar* s = Make(host, R"(pos="0,0,@210,@20" value="10")");
    ASSERT_NE(s, nullptr);
    std::vector<int> seen;
    // Collects the positions in the order they are fired, so the comparison at the end catches
    // repeated events as well as wrong values.
    window_test::Subscribe(s, EventSliderPos::EventID, [&](EventArgs* args) {
        seen.push_back(static_cast<EventSliderPos*>(args)->pos_);
        return true;
    });
    // The press is 150 pixels into the rail: 150 * 101 / 200 = 75.75, cut to 75.
    s->SendSwndMessage(WM_LBUTTONDOWN, 0, At(155, 10));
    EXPECT_EQ(s->GetValue(), 75) << "101 values over the 200-pixel rail";
    EXPECT_TRUE(s->IsDragging()) << "the press goes on as a drag";
    // Going past an end clamps: 400 and 600 both give 100, -300 and -2000 both give 0. The second
    // move of each pair therefore has no change to report, and six moves add four events to the
    // one from the press.
    struct Move {
        int x, value;
    } moves[] = {{175, 85}, {400, 100}, {600, 100}, {-300, 0}, {-2000, 0}, {155, 75}};
    for (const Move& m : moves) {
        s->SendSwndMessage(WM_MOUSEMOVE, 0, At(m.x, 300));  // far below: the drag still follows
        EXPECT_EQ(s->GetValue(), m.value) << m.x;
    }
    s->SendSwndMessage(WM_LBUTTONUP, 0, At(155, 300));
    EXPECT_FALSE(s->IsDragging());
    const std::vector<int> expected{75, 85, 100, 0, 75};
    EXPECT_EQ(seen, expected) << "nothing fired once the value stops changing";
    const int last = Count(host, EventSliderPos::EventID);
    // Value 75 puts the thumb at 150 to 160, so this press hits x 152, three pixels left of its
    // centre. Placing the value there as on the rail would give 147 * 101 / 200, or 74, and fire
    // an event; a press on the thumb has to keep the offset instead.
    s->SendSwndMessage(WM_LBUTTONDOWN, 0, At(s->GetPartRect(SSliderBar::kThumb).left + 2, 10));
    s->SendSwndMessage(WM_LBUTTONUP, 0, At(s->GetPartRect(SSliderBar::kThumb).left + 2, 10));
    EXPECT_EQ(Count(host, EventSliderPos::EventID), last) << "grabbing the thumb moves nothing";
}

// Runs degenerate geometry and ranges through press, drag, release and painting: a single value, a
// minimum above the maximum, a bar shorter than the 10-pixel thumb, a bar of no size, and the full
// int range, whose count of values does not fit 32 bits.
TEST_F(SliderTest, AnEmptyRangeOrARailTooShortNeverFails) {
    struct Case {
        const char* attrs;
    } cases[] = {{R"(pos="0,0,@210,@20" min="5" max="5" value="5")"},
                 {R"(pos="0,0,@210,@20" min="9" max="3" value="4")"},
                 {R"(pos="0,0,@8,@20" value="50")"},
                 {R"(pos="0,0,@0,@0" value="50")"},
                 {R"(pos="0,0,@210,@20" min="-2147483648" max="2147483647" value="0")"}};
    for (const Case& c : cases) {
        TestContainer host(260, 60);
        SSliderBar* s = Make(host, c.attrs);
        ASSERT_NE(s, nullptr) << c.attrs;
        for (int x : {0, 3, 100, 209, 5000}) {
            s->SendSwndMessage(WM_LBUTTONDOWN, 0, At(x, 10));
            s->SendSwndMessage(WM_MOUSEMOVE, 0, At(x + 50, 10));
            s->SendSwndMessage(WM_LBUTTONUP, 0, At(x + 50, 10));
            // The limits are sorted here because the second case has min 9 and max 3; the value
            // must still stay between 3 and 9.
            EXPECT_GE(s->GetValue(), std::min(s->GetMin(), s->GetMax())) << c.attrs;
            EXPECT_LE(s->GetValue(), std::max(s->GetMin(), s->GetMax())) << c.attrs;
        }
        // Drawing works from the same part geometry, so it too has to cope with a rail of zero or
        // negative length.
        host.PaintAll();
    }
}

TEST_F(SliderTest, LooksLikeASlider) {
    TestContainer host(230, 50);
    Load(host, R"(<root><window colorBkgnd="#ffffff" pos="0,0,-0,-0">
      <sliderbar thumbSkin="slider.thumb" bkgndSkin="slider.rail" posSkin="slider.fill" pos="10,5,@210,@20" value="30"/>
      <sliderbar thumbSkin="slider.thumb" bkgndSkin="slider.rail" posSkin="slider.fill" pos="10,27,@210,@20" value="70" thumbInRail="1"/>
    </window></root>)");
    host.PaintAll();
    // The size passed here must match the container's 230 by 50, as the pixels are compared as one
    // block.
    loom_test::CompareWithReference(host.Pixels().data(), 230, 50, HARLUNE_CONTROLS18_REFERENCE_DIR "/slider.png");
}

}  // namespace
}  // namespace control_test
