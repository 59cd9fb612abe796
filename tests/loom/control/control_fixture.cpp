/*
 * Builds the surroundings the control tests run in: one application on the GDI renderer, plus a
 * pool of three colour skins. Each suite asks for the application before its tests, and the first
 * request creates it. A test then loads XML into its own container, which is laid out at once so
 * that positions hold before any mouse message. Event counts are read from the ids the container
 * has gathered.
 */
#include "control_fixture.h"

#include <algorithm>

#include "IRender.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"

namespace control_test {

using namespace LOOM;

namespace {

const char kSkins[] = R"(<skin>
  <colorrect name="btn" normal="#D0D8E8" hover="#B0C4E8" pushdown="#8098D0" disable="#E0E0E0"
             normalBorder="#506080" hoverBorder="#506080" pushdownBorder="#304060" disableBorder="#A0A0A0"
             borderWidth="1" cornerRadius="3"/>
  <colorrect name="prog.bkgnd" normal="#E4E4E4" normalBorder="#A0A0A0" borderWidth="1"/>
  <colorrect name="prog.bar" normal="#3C8C50"/>
</skin>)";

// Runs once per suite, so it returns early when the application already exists; a second run would
// construct another and push the skins again.
void MakeApp() {
    if (SApplication::GetSingletonPtr()) return;
    IRenderFactory* factory = nullptr;
    ASSERT_TRUE(CreateRenderFactoryGdi(&factory));
    // Lives for the whole test program, as the application object does in the program.
    new SApplication(factory, GetModuleHandleW(nullptr));
    factory->Release();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kSkins));
    auto* pool = new SSkinPool;
    ASSERT_EQ(pool->LoadSkins(doc.child("skin")), 3);
    SSkinPoolMgr::GetSingletonPtr()->PushSkinPool(pool);
    pool->Release();
}

}  // namespace

void ControlTest::SetUpTestSuite() { MakeApp(); }

void ControlTest::Load(window_test::TestContainer& host, const char* xml) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml));
    ASSERT_TRUE(host.Root()->CreateChildrenFromXml(doc.first_child()));
    host.Layout();
}

int ControlTest::Count(const window_test::TestContainer& host, int id) {
    return static_cast<int>(std::count(host.events.begin(), host.events.end(), id));
}

}  // namespace control_test
