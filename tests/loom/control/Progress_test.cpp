// The progress bar: its range, clamping, creation without skins and the painted share.
#include "control/SProgress.h"
#include "control_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

TEST_F(ControlTest, SetValueClampsIntoTheRange) {
    TestContainer host(200, 100);
    Load(host, R"(<root><progress name="p" min="10" max="50" value="90" bkgndSkin="prog.bkgnd" posSkin="prog.bar" pos="0,0,@100,@10"/></root>)");
    auto* bar = Find<SProgress>(host, L"p");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetValue(), 90);  // the attribute stores without clamping
    struct Case {
        int set, expected;
    } cases[] = {{30, 30}, {10, 10}, {9, 10}, {-2147483647 - 1, 10}, {50, 50}, {51, 50}, {2147483647, 50}};
    for (const Case& c : cases) {
        EXPECT_TRUE(bar->SetValue(c.set));
        EXPECT_EQ(bar->GetValue(), c.expected) << c.set;
    }
}

TEST_F(ControlTest, ProgressWithoutSkinsIsNotCreated) {
    // No system skins are loaded here, so a bar without skins of its own cannot stand.
    TestContainer host(200, 100);
    Load(host, R"(<root><progress name="bare" pos="0,0,@100,@10"/><progress name="half" bkgndSkin="prog.bkgnd" pos="0,20,@100,@10"/><progress name="ok" bkgndSkin="prog.bkgnd" posSkin="prog.bar" pos="0,40,@100,@10"/></root>)");
    EXPECT_EQ(host.Root()->FindChildByName(L"bare"), nullptr);
    EXPECT_EQ(host.Root()->FindChildByName(L"half"), nullptr);
    EXPECT_NE(host.Root()->FindChildByName(L"ok"), nullptr);
}

// The columns of row y painted in the bar colour (green dominates).
int FilledColumns(const std::vector<uint32_t>& pixels, int width, int y) {
    int filled = 0;
    for (int x = 0; x < width; ++x) {
        uint32_t p = pixels[y * width + x];
        int b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
        if (g > r + 40 && g > b + 40) ++filled;
    }
    return filled;
}

TEST_F(ControlTest, ProgressPaintsTheShareOfTheRange) {
    struct Case {
        int min, max, value, filled;
    } cases[] = {{0, 100, 0, 0}, {0, 100, 25, 50}, {0, 100, 100, 200}, {-50, 50, 0, 100}, {5, 5, 5, 0}};
    for (const Case& c : cases) {
        TestContainer host(200, 10);
        char xml[256];
        std::snprintf(xml, sizeof xml,
                      R"(<root><progress name="p" min="%d" max="%d" value="%d" bkgndSkin="prog.bkgnd" posSkin="prog.bar" pos="0,0,-0,-0"/></root>)",
                      c.min, c.max, c.value);
        Load(host, xml);
        host.PaintAll();
        EXPECT_EQ(FilledColumns(host.Pixels(), 200, 5), c.filled) << c.min << ".." << c.max << " at " << c.value;
    }
}

}  // namespace
}  // namespace control_test
