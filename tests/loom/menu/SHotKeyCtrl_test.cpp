// The hot-key field in a host, fed keys as a keyboard would: entries that start and end with
// the keys, invalid modifier sets replaced by the default set, system keys taken, Tab left to
// the host, and an event for every change.
#include <platform/user_hooks.h>

#include <string>
#include <vector>

#include "control/SHotKeyCtrl.h"
#include "host_fixture.h"
#include "menu_fixture.h"

using namespace LOOM;

namespace menu_test {
namespace {

// Presses and releases keys one at a time against a hot-key field and checks both the text it
// shows and the events it sends. Field() has to come first in a test: it clicks the named field to
// give it the focus and starts recording its events. Down and Up then inject a key and pump the
// messages, so the field's state can be checked on the very next line.
class SHotKeyCtrlTest : public host_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Whether an earlier test loaded them or not, the field is drawn with the same skins.
        LoadSystemResourcesOnce();
        hwnd_ = host_.Create(nullptr, 100, 100, 300, 120);
        ASSERT_NE(hwnd_, nullptr);
        ShowWindow(hwnd_, SW_SHOW);
        SetForegroundWindow(hwnd_);
        Pump();
    }
    void TearDown() override {
        host_.DestroyWindow();
        HostTest::TearDown();
    }
    SHotKeyCtrl* Field(const wchar_t* name) {
        auto* field = host_.FindChildByName2<SHotKeyCtrl>(name);
        EXPECT_NE(field, nullptr);
        if (!field) return nullptr;
        RECT rc = field->GetWindowRect();
        Click(hwnd_, rc.left + 5, rc.top + 5);
        EXPECT_TRUE(field->IsFocused());
        // Cleared for each field, because one test goes through two fields in the same host and
        // counts events for each.
        events_.clear();
        subscribed_ = field;
        field->GetEventSet()->SubscribeEvent(EventSetHotKey::EventID, host_test::FunctionSlot([this](EventArgs* args) {
            auto* e = static_cast<EventSetHotKey*>(args);
            // The event carries a key and modifier bits; turning them into text through
            // CAccelerator lets them be compared with what the field displays.
            events_.push_back(CAccelerator(e->vKey_, e->modifiers_ & CAccelerator::kCtrl,
                                                       e->modifiers_ & CAccelerator::kAlt, e->modifiers_ & CAccelerator::kShift)
                                              .GetKeyText());
            return true;
        }));
        return field;
    }
    void Down(UINT vk) {
        platform::user::injectKey(vk, true);
        Pump();
    }
    void Up(UINT vk) {
        platform::user::injectKey(vk, false);
        Pump();
    }

    host_test::RecordingHost host_{L"LAYOUT:hotkey"};
    HWND hwnd_ = nullptr;
    SWindow* subscribed_ = nullptr;
    std::vector<TStringT<wchar_t>> events_;
};

TEST_F(SHotKeyCtrlTest, CtrlThenSEndsWithTheKeyReleasedAndEveryChangeIsReported) {
    SHotKeyCtrl* field = Field(L"plain");
    ASSERT_NE(field, nullptr);
    Down(VK_CONTROL);
    EXPECT_EQ(field->GetKeyText(), L"Ctrl+") << "shown while held";
    EXPECT_TRUE(field->IsEntering());
    Down('S');
    EXPECT_EQ(field->GetKeyText(), L"Ctrl+S");
    Up('S');
    EXPECT_FALSE(field->IsEntering()) << "releasing the key ends the entry";
    Up(VK_CONTROL);
    EXPECT_EQ(field->GetKeyText(), L"Ctrl+S") << "releasing Ctrl afterwards changes nothing";
    EXPECT_EQ(field->GetKey(), 'S');
    EXPECT_EQ(field->GetModifier(), CAccelerator::kCtrl);
    // Two entries, not three: S was released first and ended the entry, so letting go of Ctrl adds
    // no event.
    const std::vector<TStringT<wchar_t>> expected{L"Ctrl+", L"Ctrl+S"};
    EXPECT_EQ(events_, expected);
    host_.UpdateWindow();
    ExpectCacheLooksLike(host_, "hotkey.png");
}

TEST_F(SHotKeyCtrlTest, InvalidModifierSetsGiveTheDefault) {
    struct Case {
        const wchar_t* field;
        const wchar_t* whileHeld;
        const wchar_t* afterRelease;
    } cases[] = {{L"plain", L"Ctrl+", L""}, {L"ctrlDefault", L"Ctrl+", L"Ctrl+"}};
    for (const Case& c : cases) {
        SHotKeyCtrl* field = Field(c.field);
        ASSERT_NE(field, nullptr);
        Down(VK_CONTROL);
        EXPECT_EQ(field->GetKeyText(), c.whileHeld);
        Up(VK_CONTROL);
        EXPECT_EQ(field->GetKeyText(), c.afterRelease) << "the empty set is invalid by default";
        EXPECT_FALSE(field->IsEntering()) << "every modifier released without a key";
        // One event for the press and one for the release, even for ctrlDefault, where the text
        // reads Ctrl+ both times.
        EXPECT_EQ(events_.size(), 2u) << "the release is reported too";
    }
}

TEST_F(SHotKeyCtrlTest, AltCombinationsAreTakenAndTabMovesOn) {
    SHotKeyCtrl* field = Field(L"plain");
    ASSERT_NE(field, nullptr);
    Down(VK_MENU);
    // F5 goes down while Alt is held, so it arrives as a system key. It is released before Alt,
    // which ends the entry with both in place.
    Down(VK_F5);
    Up(VK_F5);
    Up(VK_MENU);
    EXPECT_EQ(field->GetKeyText(), L"Alt+F5");
    Down(VK_TAB);
    Up(VK_TAB);
    EXPECT_FALSE(field->IsFocused()) << "Tab is the host's";
    // Tab must move the focus without being entered as a key, so the earlier combination is still
    // there.
    EXPECT_EQ(field->GetKeyText(), L"Alt+F5");
}

}  // namespace
}  // namespace menu_test
