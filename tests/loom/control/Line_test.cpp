// The line's keyword and colour attributes: a bad value is refused and changes nothing.
#include "control/SLine.h"
#include "control_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

TEST_F(ControlTest, LineRefusesBadKeywordsAndEmptyColours) {
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT result;
    } cases[] = {
        {L"mode", L"vertical", S_FALSE}, {L"mode", L"diagonal", E_FAIL},   {L"mode", L"Vertical", E_FAIL},
        {L"lineStyle", L"dashdotdot", S_FALSE}, {L"lineStyle", L"dotted", E_FAIL},
        {L"colorLine", L"#FF0000", S_FALSE}, {L"colorLine", L"", E_FAIL}, {L"lineColor", L"", E_FAIL},
    };
    for (const Case& c : cases) {
        SLine line;
        EXPECT_EQ(line.ApplyAttribute(c.name, c.value, TRUE), c.result) << c.name << "=" << c.value;
    }
}

// A vertical red line down the left edge after a refused mode change.
TEST_F(ControlTest, LineKeepsItsModeWhenAValueIsRefused) {
    TestContainer host(40, 40);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    Load(host, R"(<root><hr name="l" mode="vertical" colorLine="#FF0000" pos="5,5,@20,@20"/></root>)");
    auto* line = Find<SLine>(host, L"l");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->ApplyAttribute(L"mode", L"sideways", FALSE), E_FAIL);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    auto red = [&](int x, int y) { return (pixels[y * 40 + x] & 0xFFFFFF) == 0xFF0000; };
    EXPECT_TRUE(red(5, 15));
    EXPECT_FALSE(red(15, 5));  // not along the top
}

}  // namespace
}  // namespace control_test
