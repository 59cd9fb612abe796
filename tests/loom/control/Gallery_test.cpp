// The basic controls together, painted headless, compared with a committed picture.
#include <string>

#include "control_fixture.h"
#include "reference_image.h"

namespace control_test {
namespace {

using window_test::TestContainer;

TEST_F(ControlTest, GalleryPaintsAsTheReference) {
    TestContainer host(320, 230);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    Load(host, R"(<root>
      <button name="ok" skin="btn" pos="10,10,@90,@28">Connect</button>
      <button name="off" skin="btn" enable="0" pos="110,10,@90,@28">Disabled</button>
      <imgbtn name="img" skin="btn" pos="210,10,@28,@28"/>
      <check name="c1" checked="1" pos="10,50,@140,@20">Remember me</check>
      <check name="c2" pos="10,75,@140,@20">Start at login</check>
      <check name="c3" checked="1" enable="0" pos="10,100,@140,@20">Locked</check>
      <window name="group" pos="170,50,@140,@70">
        <radio name="r1" pos="0,0,@140,@20">Automatic</radio>
        <radio name="r2" checked="1" pos="0,25,@140,@20">Manual</radio>
        <radio name="r3" enable="0" pos="0,50,@140,@20">Off</radio>
      </window>
      <progress name="p0" value="0" bkgndSkin="prog.bkgnd" posSkin="prog.bar" pos="10,130,@300,@12"/>
      <progress name="p1" value="40" showPercent="1" bkgndSkin="prog.bkgnd" posSkin="prog.bar" pos="10,150,@300,@18"/>
      <progress name="p2" value="100" bkgndSkin="prog.bkgnd" posSkin="prog.bar" pos="10,175,@300,@12"/>
      <text name="t1" pos="10,195,@140,@30">Plain text</text>
      <text name="t2" multiLines="1" interHeight="1" pos="170,192,@140,@36">First line\nsecond line</text>
    </root>)");
    host.FillPixels(0xFFFFFFFF);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 320, 230, std::string(HARLUNE_CONTROL_REFERENCE_DIR) + "/gallery.png");
}

}  // namespace
}  // namespace control_test
