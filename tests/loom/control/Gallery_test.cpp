// Every control a layout of the program can hold, together in one window painted headless
// with the built-in skins, compared with a committed picture: basic controls, tabs, group,
// toggles, the animation controls, a scroll view, a scroll bar, a list box and a list view
// whose rows come from an adapter.
#include <string>
#include <vector>

#include "IImgDecoder.h"
#include "LvAdatperImpl.h"
#include "ResourceLoaders.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"
#include "control/SIconWnd.h"
#include "control/SListView.h"
#include "control/SScrollView.h"
#include "control/ext/ExtControls.h"
#include "control_fixture.h"
#include "reference_image.h"
#include "sys_skins.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

// Loads one fixed layout into a headless window, puts it into a fixed state from code, paints it
// once and compares the pixels with gallery.png. The suite's setup has to run first, because the
// layout refers to skins by name and uses tags that are registered there. In the test the order
// matters as well: the layout creates the windows, then the icon, scroll origin and list adapter
// are filled in, and the paint comes last. The two sizes serve both the window and the comparison,
// so changing either needs a new reference picture.
constexpr int kWidth = 640;
constexpr int kHeight = 460;

// Each src is a resource type and a name, looked up through the file provider. The number of
// elements here must match the count checked after LoadSkins.
const char kGallerySkins[] = R"(<skin>
  <gif name="gallery.gif" src="gif:two_frames"/>
  <skinloading name="gallery.spin" src="imgx:halves"/>
</skin>)";

class GalleryTest : public ControlTest {
protected:
    // The steps depend on each other: the control classes must be registered before the gif and
    // skinloading tags can be created, and the file provider must be added before the skins ask
    // for their images.
    static void SetUpTestSuite() {
        ControlTest::SetUpTestSuite();
        SApplication* app = SApplication::GetSingletonPtr();
        ASSERT_TRUE(scroll_test::LoadSystemSkins(app)) << "loom-sys-resource.dll beside the test";
        // The result is not checked because it counts new registrations only: it is 0 when another
        // suite in the same process has already registered the classes.
        RegisterExtControls(*app);
        IResProvider* files = nullptr;
        ASSERT_TRUE(CreateResProviderOfType(kResProviderFiles, &files));
        ASSERT_TRUE(files->Init(reinterpret_cast<WPARAM>(HARLUNE_CONTROL_EXT_RES_DIR), 0));
        app->AddResProvider(files);
        files->Release();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(kGallerySkins));
        auto* pool = new SSkinPool;
        // The count covers skins created, not images found: a gif whose source does not exist
        // still counts, so a wrong src would first show in the picture.
        ASSERT_EQ(pool->LoadSkins(doc.child("skin")), 2);
        SSkinPoolMgr::GetSingletonPtr()->PushSkinPool(pool);
        pool->Release();
    }
};

// The product list's rows: a name, a price and a buy button.
class ProductRows : public LvAdatperImpl<TObjRefImpl<ILvAdapter>> {
public:
    // Twelve rows of 40 pixels come to at least 480, far more than the 180 pixel list, so the list
    // has something to scroll.
    int GetCount() override { return 12; }
    // A row window may arrive empty or already filled. The template is loaded only when there are
    // no children, so a reused row does not get a second set, while both texts are set on each
    // call because the row may now stand for another position.
    void GetView(int position, SWindow* item, pugi::xml_node itemTemplate) override {
        if (item->GetChildCount() == 0) item->LoadXml(itemTemplate);
        static const wchar_t* const kNames[] = {L"1 month", L"3 months", L"6 months", L"1 year"};
        item->FindChildByName(L"name")->SetWindowText(kNames[position % 4]);
        // Position 0 gives $3.99 and position 5 gives $23.99 beside "3 months" (5 % 4 = 1), so
        // rows with the same name still differ in price.
        item->FindChildByName(L"price")->SetWindowText((L"$" + std::to_wstring(3 + position * 4) + L".99").c_str());
    }
};

// Builds a single-coloured opaque square. The size must be a multiple of 16: CreateBitmap reads
// monochrome rows padded to 16 bits, and the mask buffer has no room for padding. For 32 that is 4
// bytes a row, 128 in all.
HICON MakeIcon(int size) {
    std::vector<uint32_t> colour(static_cast<size_t>(size) * size, 0xFF3366CC);
    std::vector<BYTE> mask(static_cast<size_t>(size) * size / 8, 0);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = CreateBitmap(size, size, 1, 32, colour.data());
    info.hbmMask = CreateBitmap(size, size, 1, 1, mask.data());
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here and the icon stays valid.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return icon;
}

TEST_F(GalleryTest, GalleryPaintsAsTheReference) {
    TestContainer host(kWidth, kHeight);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    // Controls appear in contrasting states, such as checked and disabled, or progress at 0, 40
    // and 100. The names t1 and t2 are used twice, for a text and a toggle, so look up only unique
    // names. In this raw string the \n in the second text reaches the control as a backslash and
    // an n.
    Load(host, R"(<root>
      <button name="ok" skin="btn" pos="10,10,@90,@28">Connect</button>
      <button name="off" skin="btn" enable="0" pos="110,10,@90,@28">Disabled</button>
      <imgbtn name="imgbtn" skin="btn" pos="210,10,@28,@28"/>
      <img name="img" skin="btn" iconIndex="2" pos="250,10,@60,@28"/>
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
      <hr name="line" colorLine="#808080" lineStyle="dash" pos="10,189,@300,@1"/>
      <link name="help" href="https://example.org" pos="250,192,@60,@20">Help</link>
      <text name="t1" pos="10,195,@140,@30">Plain text</text>
      <text name="t2" multiLines="1" interHeight="1" pos="170,192,@80,@36">First line\nsecond line</text>

      <tabctrl name="tabs" pos="330,10,@300,@62" tabSize="70,24" tabSkin="btn" tabInterSize="6" tabInterSkin="prog.bar"
               tabPos="4" frameSkin="prog.bkgnd" curSel="1">
        <page name="email" title="Email"/>
        <page name="account" title="Account"><text pos="10,8">The account page</text></page>
        <page name="guest" title="Guest"/>
      </tabctrl>
      <group name="box" pos="330,80,@190,@96" colorLine1="#FFFFFF" colorLine2="#8090A0" round="6">Connection
        <toggle name="t1" pos="10,14,@16,@16"/><toggle name="t2" toggled="1" pos="34,14,@16,@16"/>
        <animateimg name="anim" skin="btn" pos="60,12,@40,@20"/>
        <icon name="icon" pos="120,8,@32,@32"/>
      </group>
      <gifplayer name="gif" skin="gallery.gif" pos="530,90,@32,@16"/>
      <loading name="spin" skin="gallery.spin" pos="580,88,@20,@20"/>
      <scrolltext name="marquee" pos="330,186,@150,@20">A marquee text wider than its window</scrolltext>
      <scrolltext name="centred" pos="490,186,@140,@20">Centred</scrolltext>

      <scrollview name="view" pos="10,240,@190,@180" viewSize="320,400" colorBkgnd="#F1F5F9" colorBorder="#94A3B8"
                  margin="1,1,1,1">
        <text pos="8,8,@250,@20">The first line of a scroll view</text>
        <window pos="8,40,@120,@60" colorBkgnd="#3B82F6"/>
        <window pos="150,120,@120,@60" colorBkgnd="#F97316"/>
        <text pos="8,370,@280,@20">The last line of the view</text>
      </scrollview>
      <listbox name="list" pos="210,240,@190,@180" itemHeight="30" colorBorder="#94A3B8" margin="1,1,1,1"
               colorSelText="#FFFFFF" colorItemSelBkgnd="#2563EB" iconSkin="_skin.sys.icons" curSel="2">
        <items>
          <item text="Frankfurt" icon="0"/><item text="Tokyo" icon="1"/><item text="Singapore" icon="2"/>
          <item text="Without an icon"/><item text="Sydney" icon="3"/><item text="Toronto" icon="0"/>
          <item text="Amsterdam" icon="1"/><item text="Paris" icon="2"/>
        </items>
      </listbox>
      <listview name="products" pos="410,240,@220,@180" colorBkgnd="#FFFFFF" colorBorder="#94A3B8" margin="1,1,1,1"
                dividerSize="1" dividerSkin="prog.bkgnd">
        <template itemHeight="40" colorHover="#DBEAFE" colorSelected="#BFDBFE">
          <text name="name" pos="8,0,-110,-0" valign="middle" colorText="#0000FF"/>
          <text name="price" pos="-104,0,-58,-0" valign="middle" colorText="#FF0000"/>
          <button name="buy" skin="btn" pos="-52,8,@44,@24">buy</button>
        </template>
      </listview>
      <scrollbar name="bar" pos="10,430,@190,@14" vertical="0" min="0" max="99" page="25" value="40"/>
    </root>)");
    Find<SIconWnd>(host, L"icon")->SetIcon(MakeIcon(32));
    // The 320 x 400 content exceeds the 190 x 180 window both ways, so this origin moves it on
    // both axes: the first text, placed at 8,8, starts at -16,-8 and is partly cut off.
    Find<SScrollView>(host, L"view")->SetViewOrigin(24, 16);
    auto* products = Find<SListView>(host, L"products");
    ASSERT_NE(products, nullptr);
    SRefPtr<ProductRows> rows;
    // Attach takes over the reference that comes with new, so no Release follows.
    rows.Attach(new ProductRows);
    ASSERT_TRUE(products->SetAdapter(rows));
    // Selecting and scrolling come after SetAdapter, since before it the list has no rows to
    // select or scroll through.
    products->SelectItem(1);
    products->OnScroll(TRUE, SB_THUMBPOSITION, 20);

    // Pixels that no control paints must have a known value, or the comparison would depend on
    // what the buffer held before. The host is never ticked here, so the animated controls are
    // painted as they start.
    host.FillPixels(0xFFFFFFFF);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), kWidth, kHeight, std::string(HARLUNE_CONTROL_REFERENCE_DIR) + "/gallery.png");
}

}  // namespace
}  // namespace control_test
