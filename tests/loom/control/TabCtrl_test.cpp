// The tab control: loading, selection and its events, keys, geometry of the strip, and the
// slide that takes its steps on the timeline.
#include <cstdio>
#include <functional>
#include <string>

#include "ISlotFunctor.h"
#include "STranslatorMgr.h"
#include "control/STabCtrl.h"
#include "control/STabSlider.h"
#include "control/TabEvents.h"
#include "control_fixture.h"
#include "reference_image.h"
#include "timeline_container.h"

namespace control_test {
namespace {

using namespace LOOM;

// Lets a lambda subscribe to an event. The tests pass temporaries that die at the end of the
// statement, so whatever the event set keeps has to be a Clone.
class Slot : public ISlotFunctor {
public:
    explicit Slot(std::function<bool(EventArgs*)> f) : f_(std::move(f)) {}
    bool Invoke(EventArgs* args) override { return f_(args); }
    // The copy is allocated with new and belongs to the caller.
    ISlotFunctor* Clone() const override { return new Slot(*this); }
    // std::function cannot be compared, so equality is identity: a clone does not equal the slot
    // it was made from.
    bool Equal(const ISlotFunctor& other) const override { return &other == this; }
    int GetSlotKind() const override { return 99; }

private:
    std::function<bool(EventArgs*)> f_;
};

// A printf format: the number is the initial selection and the string takes further attributes of
// the tab control. The text element between the pages checks that only pages count, so blue has
// index 2 although it is the fourth child in the XML.
const char kThreePages[] = R"(<root>
  <tabctrl name="tab" pos="0,0,-0,-0" tabSize="60,20" curSel="%d" %s>
    <page name="red" title="Red" colorBkgnd="#FF0000"/>
    <text name="stray">not a page</text>
    <page name="green" title="Green" colorBkgnd="#00FF00"/>
    <page name="blue" title="Blue" colorBkgnd="#0000FF"/>
  </tabctrl></root>)";

// Fills in the format, loads it into the host and finds the control, or returns null if there is
// none. The pointer is not the caller's to release and is good only while the host lives.
STabCtrl* LoadTabs(window_test::TestContainer& host, int curSel, const char* extra = "") {
    char xml[1024];
    std::snprintf(xml, sizeof xml, kThreePages, curSel, extra);
    ControlTest::Load(host, xml);
    return host.Root()->FindChildByName2<STabCtrl>(L"tab");
}

// Which pages are visible, as a string of 0 and 1.
std::string Visible(STabCtrl* tab) {
    std::string out;
    for (int i = 0; i < tab->GetItemCount(); ++i) out += tab->GetItem(i)->IsVisible(TRUE) ? '1' : '0';
    return out;
}

// The tab control's own events among those that reached the container.
std::vector<int> TabEvents(const window_test::TestContainer& host) {
    std::vector<int> out;
    for (int id : host.events) {
        // Mouse messages can bring other events to the container as well; the range keeps them out
        // of the comparison.
        if (id >= 11000 && id <= 11003) out.push_back(id);
    }
    return out;
}

// Three pages allow a selection from 0 to 2, and anything outside falls back to 0 instead of
// leaving no page shown. Only a control without pages has the selection -1.
TEST_F(ControlTest, TabLoadingKeepsPagesOnlyAndFixesTheSelection) {
    struct Case {
        int curSel;
        int expected;
    } cases[] = {{1, 1}, {2, 2}, {3, 0}, {-1, 0}, {99, 0}};
    for (const Case& c : cases) {
        window_test::TestContainer host(300, 200);
        STabCtrl* tab = LoadTabs(host, c.curSel);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->GetItemCount(), 3);  // the text element made no page
        EXPECT_EQ(tab->GetChildCount(), 3);
        EXPECT_EQ(tab->GetCurSel(), c.expected) << c.curSel;
        std::string visible = "000";
        visible[c.expected] = '1';
        EXPECT_EQ(Visible(tab), visible) << c.curSel;
        RECT content = tab->GetContentArea();
        // The selected page starts right below the strip, whose tabs are 20 high.
        EXPECT_EQ(tab->GetItem(c.expected)->GetWindowRect().top, content.top);
        EXPECT_EQ(content.top, 20);
    }
    window_test::TestContainer empty(300, 200);
    Load(empty, R"(<root><tabctrl name="tab" pos="0,0,-0,-0" curSel="2"/></root>)");
    auto* tab = Find<STabCtrl>(empty, L"tab");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetCurSel(), -1);
    EXPECT_FALSE(tab->SetCurSel(0));
    EXPECT_EQ(tab->GetItem(0), nullptr);
}

// SetCurSel asks first and switches afterwards. The changing event carries the old and new index
// and can refuse; the changed event follows only when the switch took place.
TEST_F(ControlTest, TabSelectionFiresChangingThenChangedAndHonoursAVeto) {
    window_test::TestContainer host(300, 200);
    STabCtrl* tab = LoadTabs(host, 0);
    ASSERT_NE(tab, nullptr);
    bool veto = false;
    std::vector<std::pair<int, int>> changing, changed;
    tab->GetEventSet()->SubscribeEvent(EventTabSelChanging::EventID, Slot([&](EventArgs* args) {
        auto* e = static_cast<EventTabSelChanging*>(args);
        changing.emplace_back(e->oldSel_, e->newSel_);
        // Written on every call, so flipping the local variable decides how the next selection
        // ends.
        e->cancel_ = veto;
        return true;
    }));
    tab->GetEventSet()->SubscribeEvent(EventTabSelChanged::EventID, Slot([&](EventArgs* args) {
        auto* e = static_cast<EventTabSelChanged*>(args);
        changed.emplace_back(e->oldSel_, e->newSel_);
        return true;
    }));

    EXPECT_TRUE(tab->SetCurSel(2));
    EXPECT_EQ(Visible(tab), "001");
    EXPECT_EQ(changing, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{0, 2}}));

    // Out of range and the current page change nothing and fire nothing.
    for (int bad : {-1, 3, 2}) EXPECT_FALSE(tab->SetCurSel(bad)) << bad;
    EXPECT_EQ(changing.size(), 1u);

    veto = true;
    EXPECT_FALSE(tab->SetCurSel(1));
    EXPECT_EQ(tab->GetCurSel(), 2);
    EXPECT_EQ(Visible(tab), "001");
    // The refused attempt was still announced, so changing now has two entries while changed stays
    // at one.
    EXPECT_EQ(changing.size(), 2u);
    EXPECT_EQ(changed.size(), 1u);
    veto = false;

    EXPECT_TRUE(tab->SetCurSelByName(L"green"));
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_FALSE(tab->SetCurSelByName(L"Green"));  // a title, not a name
    // With TRUE the lookup goes by title instead of by name.
    EXPECT_TRUE(tab->SetCurSelByName(L"Red", TRUE));
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_FALSE(tab->SetCurSelByName(L"nowhere"));
    EXPECT_EQ(tab->GetPageIndex(L"blue", FALSE), 2);
    EXPECT_EQ(tab->GetPageIndex(L"Blue", TRUE), 2);
    EXPECT_EQ(tab->GetPageIndex(nullptr, FALSE), -1);
}

// A page is found by the title as it is displayed, so with a translator installed the source text
// no longer matches.
TEST_F(ControlTest, TabTitlesAreFoundTranslated) {
    SApplication* app = SApplication::GetSingletonPtr();
    ITranslatorMgr* made = nullptr;
    ASSERT_TRUE(CreateTranslatorMgr(&made));
    SRefPtr<ITranslatorMgr> mgr;
    // Attach takes over the reference that CreateTranslatorMgr handed out, without adding another.
    mgr.Attach(made);
    app->SetTranslator(mgr);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<language name="de" guid="{0B7A5C10-2D3E-4F50-9A1B-2C3D4E5F6A7B}">
      <context name="tabs"><message><source>Red</source><translation>Rot</translation></message></context>
    </language>)"));
    pugi::xml_node language = doc.child("language");
    ITranslator* translator = nullptr;
    ASSERT_TRUE(mgr->CreateTranslator(&translator));
    ASSERT_TRUE(translator->Load(&language, 1));
    mgr->SetLanguage(L"de");
    ASSERT_TRUE(mgr->InstallTranslator(translator));
    // Gives back the test's own reference; the installed translator is still in use below.
    translator->Release();

    window_test::TestContainer host(300, 200);
    // Must equal the context name in the language XML and be set before loading, since the titles
    // are looked up under it.
    host.context = L"tabs";
    // The selection starts at 2 because selecting the current page returns FALSE. Starting at 0,
    // finding "Rot" would look like a failure.
    STabCtrl* tab = LoadTabs(host, 2);
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->SetCurSelByName(L"Red", TRUE));  // the raw title
    EXPECT_TRUE(tab->SetCurSelByName(L"Rot", TRUE));
    EXPECT_EQ(tab->GetCurSel(), 0);
    // The application object is shared by the tests, so the translator is taken out again. The
    // titles change back only once RetranslateTexts has run.
    app->SetTranslator(nullptr);
    tab->RetranslateTexts();
    EXPECT_EQ(tab->GetPageIndex(L"Red", TRUE), 0);
}

TEST_F(ControlTest, TabKeysWrapAtBothEndsAndClicksSelect) {
    window_test::TestContainer host(300, 200);
    STabCtrl* tab = LoadTabs(host, 0);
    ASSERT_NE(tab, nullptr);
    struct Case {
        UINT key;
        int expected;
    } cases[] = {{VK_LEFT, 2}, {VK_RIGHT, 0}, {VK_RIGHT, 1}, {VK_DOWN, 2}, {VK_DOWN, 0},
                 {VK_UP, 2},   {VK_HOME, 0},  {VK_END, 2},   {'A', 2}};
    // Each key starts from the page the last one chose. With three pages, left from 0 wraps to 2
    // and right from 2 wraps to 0. The letter moves nothing, yet the message still counts as
    // handled.
    for (const Case& c : cases) {
        BOOL handled = FALSE;
        tab->SendSwndMessage(WM_KEYDOWN, c.key, 0, &handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(tab->GetCurSel(), c.expected) << c.key;
    }
    EXPECT_EQ(tab->GetWantedKeys(), 1u);
    // The second tab lies at x 60-120 of the strip.
    tab->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(90, 10));
    EXPECT_EQ(tab->GetCurSel(), 1);
    // Ends the first click before the next one begins.
    tab->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(90, 10));
    tab->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(250, 10));  // beyond the last tab
    // Three tabs of 60 end at 180, so x 250 hits none and the selection stays.
    EXPECT_EQ(tab->GetCurSel(), 1);
}

// The tabs cover 0 to 60, 60 to 120 and 120 to 180. Moving within one tab fires nothing, moving
// from 20 to 70 fires the leave of the first before the hover of the second, and moving past the
// last tab fires the leave alone.
TEST_F(ControlTest, TabHoverFiresLeaveThenHover) {
    window_test::TestContainer host(300, 200);
    STabCtrl* tab = LoadTabs(host, 0);
    ASSERT_NE(tab, nullptr);
    struct Step {
        int x;
        std::vector<int> events;
    } steps[] = {{10, {11002}}, {20, {}}, {70, {11003, 11002}}, {250, {11003}}, {280, {}}};
    for (const Step& s : steps) {
        host.events.clear();
        tab->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(s.x, 10));
        EXPECT_EQ(TabEvents(host), s.events) << s.x;
    }
    // Puts the mouse on the third tab and then drops that hover event, so only the effect of
    // leaving the window is compared.
    tab->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(130, 10));
    host.events.clear();
    tab->SendSwndMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(TabEvents(host), std::vector<int>{11003});
}

// The strip takes its thickness from the tab size, 20 at the top or bottom and 60 at the sides,
// and the content gets the rest. With a gap of 5 the second tab starts at 60 + 5 = 65 in a row and
// at 20 + 5 = 25 in a column. From the far edges this gives 200 - 20 = 180 and 300 - 60 = 240.
TEST_F(ControlTest, TabStripGeometryFollowsTheAlignment) {
    struct Case {
        const char* align;
        RECT strip;
        RECT secondTab;
        RECT content;
    } cases[] = {
        {"top", {0, 0, 300, 20}, {65, 0, 125, 20}, {0, 20, 300, 200}},
        {"bottom", {0, 180, 300, 200}, {65, 180, 125, 200}, {0, 0, 300, 180}},
        {"left", {0, 0, 60, 200}, {0, 25, 60, 45}, {60, 0, 300, 200}},
        {"right", {240, 0, 300, 200}, {240, 25, 300, 45}, {0, 0, 240, 200}},
    };
    for (const Case& c : cases) {
        window_test::TestContainer host(300, 200);
        char extra[64];
        std::snprintf(extra, sizeof extra, "tabAlign=\"%s\" tabInterSize=\"5\"", c.align);
        STabCtrl* tab = LoadTabs(host, 0, extra);
        ASSERT_NE(tab, nullptr) << c.align;
        RECT strip, second;
        tab->GetTitleRect(&strip);
        ASSERT_TRUE(tab->GetItemRect(1, &second));
        RECT content = tab->GetContentArea();
        EXPECT_TRUE(EqualRect(&strip, &c.strip)) << c.align;
        EXPECT_TRUE(EqualRect(&second, &c.secondTab)) << c.align;
        EXPECT_TRUE(EqualRect(&content, &c.content)) << c.align;
        EXPECT_EQ(tab->HitTest(POINT{second.left + 1, second.top + 1}), 1) << c.align;
        // Index 3 is one past the last page.
        EXPECT_FALSE(tab->GetItemRect(3, &second));
    }
    window_test::TestContainer host(300, 200);
    STabCtrl* tab = LoadTabs(host, 0);
    ASSERT_NE(tab, nullptr);
    // A refused attribute must leave the control as it was. The strip is read once after all five
    // attempts, so a half-applied value would show there.
    EXPECT_EQ(tab->ApplyAttribute(L"tabSize", L"10,20,30", FALSE), E_INVALIDARG);
    EXPECT_EQ(tab->ApplyAttribute(L"tabSize", L"10", FALSE), E_INVALIDARG);
    EXPECT_EQ(tab->ApplyAttribute(L"tabAlign", L"middle", FALSE), E_FAIL);
    EXPECT_EQ(tab->ApplyAttribute(L"textDir", L"diagonal", FALSE), E_FAIL);
    EXPECT_EQ(tab->ApplyAttribute(L"interpolator", L"NoSuchCurve", FALSE), E_FAIL);
    RECT strip;
    tab->GetTitleRect(&strip);
    EXPECT_EQ(strip.bottom, 20);  // unchanged
}

TEST_F(ControlTest, TabWithoutStripIsAPageSwitcher) {
    window_test::TestContainer host(300, 200);
    Load(host, R"(<root><tabctrl name="tab" pos="0,0,-0,-0" tabHeight="0" curSel="1">
      <page name="a"/><page name="b"/></tabctrl>
      <tabctrl name="bare" pos="0,0,-0,-0"><page name="c"/></tabctrl></root>)");
    auto* tab = Find<STabCtrl>(host, L"tab");
    auto* bare = Find<STabCtrl>(host, L"bare");
    ASSERT_TRUE(tab && bare);
    RECT content = tab->GetContentArea();
    EXPECT_EQ(content.top, 0);
    // A strip of height 0 has no area to hit, not even on its top row, so pages change only
    // through calls such as the one below.
    EXPECT_EQ(tab->HitTest(POINT{5, 0}), -1);
    EXPECT_TRUE(tab->SetCurSelByName(L"a"));
    EXPECT_EQ(Visible(tab), "10");
    // Neither a tab size nor a tab skin: no strip, the page fills the control.
    RECT bareContent = bare->GetContentArea();
    EXPECT_EQ(bareContent.top, 0);
    EXPECT_EQ(bare->GetItem(0)->GetWindowRect().bottom, 200);
}

// The selection follows the page, not the number: putting a page before the selected green one
// moves its index from 1 to 2, and green stays the visible page.
TEST_F(ControlTest, TabInsertShiftsTheSelectionAndRefusesBadXml) {
    window_test::TestContainer host(300, 200);
    STabCtrl* tab = LoadTabs(host, 1);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->InsertItemFromText(L"<page name=\"first\" title=\"First\"/>", 0), 0);
    EXPECT_EQ(tab->GetCurSel(), 2);
    EXPECT_EQ(Visible(tab), "0010");
    // Position -1 appends, here behind four pages, so the new index is 4.
    EXPECT_EQ(tab->InsertItemFromText(L"<page name=\"last\"/>", -1), 4);
    EXPECT_EQ(tab->GetCurSel(), 2);
    EXPECT_EQ(tab->InsertItemFromText(L"<page name=\"broken\"", 0), -1);
    EXPECT_EQ(tab->InsertItemFromText(L"<button name=\"notapage\"/>", 0), -1);
    // Neither the malformed XML nor the element that is not a page left anything behind.
    EXPECT_EQ(tab->GetItemCount(), 5);
    RECT content = tab->GetContentArea();
    RECT inserted = tab->GetItem(0)->GetWindowRect();
    // The new page was laid out on insertion, although it is hidden and has never been selected.
    EXPECT_TRUE(EqualRect(&inserted, &content));

    window_test::TestContainer emptyHost(300, 200);
    Load(emptyHost, R"(<root><tabctrl name="tab" pos="0,0,-0,-0"/></root>)");
    auto* empty = Find<STabCtrl>(emptyHost, L"tab");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->InsertItemFromText(L"<page name=\"only\"/>"), 0);
    // The first page put into an empty control becomes the selection, so the control does not stay
    // blank.
    EXPECT_EQ(empty->GetCurSel(), 0);
    EXPECT_TRUE(empty->GetItem(0)->IsVisible(TRUE));
}

// Pixel of the host at x, y as 0xRRGGBB.
uint32_t Rgb(window_test::TestContainer& host, int x, int y, int width) {
    // Pixels are stored row by row, so the width must be that of the host: 10,100 at width 300 is
    // index 30010. The mask removes the alpha byte.
    return host.Pixels()[y * width + x] & 0xFFFFFF;
}

// While a slide runs, the real pages are hidden and a slider window shows both side by side. The
// offset is the part of that double picture at the left edge; ten steps over a width of 300 move
// it by 30 a tick, and one more tick removes the slider and shows the new page.
TEST_F(ControlTest, TabSlideTakesStepsPlusOneTicksAndShowsBothPages) {
    TimelineContainer host(300, 200);
    STabCtrl* tab = LoadTabs(host, 0, "animateSteps=\"10\"");
    ASSERT_NE(tab, nullptr);
    host.PaintAll();
    ASSERT_TRUE(tab->SetCurSel(2));  // forward: red leaves to the left, blue enters
    STabSlider* slider = tab->GetRunningSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(Visible(tab), "000");
    EXPECT_TRUE(host.Has(slider));
    EXPECT_EQ(slider->GetOffset().x, 0);

    host.Tick(5);
    // At offset 150, screen x 140 shows picture x 290, still red, and x 160 shows 310, already
    // blue.
    EXPECT_EQ(slider->GetOffset().x, 150);
    host.PaintAll();
    EXPECT_EQ(Rgb(host, 10, 100, 300), 0xFF0000u);   // the right half of the red page
    EXPECT_EQ(Rgb(host, 140, 100, 300), 0xFF0000u);
    EXPECT_EQ(Rgb(host, 160, 100, 300), 0x0000FFu);  // the left half of the blue page
    EXPECT_EQ(Rgb(host, 290, 100, 300), 0x0000FFu);

    host.Tick(5);
    EXPECT_EQ(slider->GetOffset().x, 300);
    EXPECT_EQ(tab->GetRunningSlider(), slider);  // ten ticks are not enough
    // The slider ends with this tick, so the pointer taken above is not used from here on.
    host.Tick(1);
    EXPECT_EQ(tab->GetRunningSlider(), nullptr);
    EXPECT_EQ(host.HandlerCount(), 0u);
    EXPECT_EQ(Visible(tab), "001");
    EXPECT_EQ(tab->GetChildCount(), 3);
    host.PaintAll();
    EXPECT_EQ(Rgb(host, 10, 100, 300), 0x0000FFu);

    // Backward: the offset runs from the width down to 0.
    ASSERT_TRUE(tab->SetCurSel(1));
    ASSERT_NE(tab->GetRunningSlider(), nullptr);
    // Going back from blue to green, the lower page is again on the left of the double picture, so
    // the slide begins on its right half.
    EXPECT_EQ(tab->GetRunningSlider()->GetOffset().x, 300);
    host.Tick(10);
    EXPECT_EQ(tab->GetRunningSlider()->GetOffset().x, 0);
    host.PaintAll();
    EXPECT_EQ(Rgb(host, 10, 100, 300), 0x00FF00u);
    host.Tick(1);
    EXPECT_EQ(Visible(tab), "010");
}

// A second selection in mid-slide does not wait: the running slide is finished at once and a new
// one begins, so there is never more than one slider.
TEST_F(ControlTest, TabNewSelectionFinishesTheRunningSlide) {
    TimelineContainer host(300, 200);
    STabCtrl* tab = LoadTabs(host, 0, "animateSteps=\"10\"");
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tab->SetCurSel(1));
    ASSERT_NE(tab->GetRunningSlider(), nullptr);
    host.Tick(3);
    ASSERT_TRUE(tab->SetCurSel(2));
    STabSlider* second = tab->GetRunningSlider();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(host.HandlerCount(), 1u);  // the first slider is gone from the timeline
    EXPECT_TRUE(host.Has(second));
    EXPECT_EQ(tab->GetChildCount(), 4);  // three pages and one slider
    // The new slide needs its full ten steps and the closing tick; the three ticks spent on the
    // first do not count.
    host.Tick(11);
    EXPECT_EQ(Visible(tab), "001");
    EXPECT_EQ(tab->GetChildCount(), 3);

    // Without animation, or while the control is hidden, the switch is immediate.
    tab->SetVisible(FALSE, FALSE);
    ASSERT_TRUE(tab->SetCurSel(0));
    EXPECT_EQ(tab->GetRunningSlider(), nullptr);
    // The control is shown again before the pages are read, so that its own hidden state cannot
    // affect the result.
    tab->SetVisible(TRUE, FALSE);
    EXPECT_EQ(Visible(tab), "100");
}

// The two controls cover a horizontal strip with a gap skin and a frame, and a strip on the left
// with vertical titles. The second ends at 62 + 90 = 152, the height of the host.
TEST_F(ControlTest, TabStripPaintsAsTheReference) {
    window_test::TestContainer host(300, 152);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    Load(host, R"(<root>
      <tabctrl name="top" pos="0,0,@300,@60" tabSize="70,24" tabSkin="btn" tabInterSize="6" tabInterSkin="prog.bar" tabPos="4" frameSkin="prog.bkgnd" curSel="1">
        <page name="a" title="Email"/><page name="b" title="Account"/><page name="c" title="Guest"/>
      </tabctrl>
      <tabctrl name="side" pos="0,62,@300,@90" tabAlign="left" tabSize="24,44" tabSkin="btn" textDir="vert" curSel="0">
        <page name="x" title="AB"><text pos="10,10">Left strip, vertical titles</text></page><page name="y" title="CD"/>
      </tabctrl></root>)");
    // Gives the gap between the two controls a known colour before painting.
    host.FillPixels(0xFFFFFFFF);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 300, 152, std::string(HARLUNE_CONTROL_REFERENCE_DIR) + "/tabs.png");
}

}  // namespace
}  // namespace control_test
