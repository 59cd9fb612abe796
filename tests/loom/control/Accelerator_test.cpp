// Button accelerators: the Alt key a button's text names, the "accel" attribute, and the key
// of a disabled button.
#include <utility>
#include <vector>

#include "CAccelerator.h"
#include "control/SButton.h"
#include "control_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;

// Keeps the registered keys in order, as the host's manager does.
class RecordingKeys : public IAcceleratorMgr {
public:
    void AddAccelerator(const CAccelerator& key, IAcceleratorTarget* target) override {
        keys.emplace_back(key.GetAcc(), target);
    }
    BOOL RemoveAccelerator(const CAccelerator& key, IAcceleratorTarget* target) override {
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (it->first == key.GetAcc() && it->second == target) {
                keys.erase(it);
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveTarget(IAcceleratorTarget*) override {}
    std::vector<std::pair<DWORD, IAcceleratorTarget*>> keys;
};

class KeyedContainer : public window_test::TestContainer {
public:
    KeyedContainer() : TestContainer(200, 100) {}
    IAcceleratorMgr* GetAcceleratorMgr() override { return &manager; }
    RecordingKeys manager;
};

const DWORD kAltS = static_cast<DWORD>(CAccelerator::kAlt) << 16 | 'S';

TEST_F(ControlTest, ButtonTextNamesItsAltKey) {
    struct Case {
        const char* text;
        DWORD key;
    } cases[] = {
        {"Save (&amp;S)", kAltS},
        {"Save (&amp;s)", kAltS},
        {"&amp;Save", 0},            // an ampersand outside parentheses
        {"Save (S)", 0},            // parentheses without an ampersand
        {"Save ( &amp;S)", 0},       // the ampersand does not follow the parenthesis directly
        {"(&amp;X) Save (&amp;S)", kAltS},  // the last parenthesis counts
        {"Save (&amp;S", 0},         // no closing parenthesis
    };
    for (const Case& c : cases) {
        KeyedContainer host;
        std::string xml = std::string("<root><button name=\"b\" skin=\"btn\" pos=\"0,0,@80,@20\">") + c.text +
                          "</button></root>";
        Load(host, xml.c_str());
        auto* button = Find<SButton>(host, L"b");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetAccelerator(), c.key) << c.text;
        EXPECT_EQ(host.manager.keys.size(), c.key ? 1u : 0u) << c.text;
    }
}

TEST_F(ControlTest, AccelAttributeReplacesTheKeyAndDisabledButtonsIgnoreIt) {
    KeyedContainer host;
    Load(host, R"(<root><button name="b" skin="btn" pos="0,0,@80,@20">Save (&amp;S)</button></root>)");
    auto* button = Find<SButton>(host, L"b");
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(host.manager.keys.size(), 1u);
    button->ApplyAttribute(L"accel", L"ctrl+f5", FALSE);
    ASSERT_EQ(host.manager.keys.size(), 1u);
    EXPECT_EQ(host.manager.keys[0].first, static_cast<DWORD>(CAccelerator::kCtrl) << 16 | VK_F5);

    CAccelerator key(host.manager.keys[0].first);
    host.events.clear();
    EXPECT_TRUE(host.manager.keys[0].second->HandleAccelerator(key));
    EXPECT_EQ(Count(host, kEventCmd), 1);
    host.Root()->SetEnabled(FALSE);  // an ancestor's state counts
    EXPECT_FALSE(button->HandleAccelerator(key));
    EXPECT_EQ(Count(host, kEventCmd), 1);

    button->SendSwndMessage(WM_DESTROY);
    EXPECT_TRUE(host.manager.keys.empty());
}

}  // namespace
}  // namespace control_test
