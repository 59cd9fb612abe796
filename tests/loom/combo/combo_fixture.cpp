/*
 * Builds a host window around a piece of layout text, sends it pointer input, and turns the events
 * it raises into a record the tests can query. MakeHost installs a callback that appends to
 * heard_, and SelChanges and CountOf read that record back in the order of arrival. The record
 * grows until someone clears it, so a test empties it before the step it wants to measure.
 * MakeHost must come before the helpers that click or turn the wheel, since they work through
 * host_.
 */
#include "combo_fixture.h"

#include <platform/user_hooks.h>

#include <string>

#include "SXml.h"

namespace combo_test {

void ComboTest::SetUp() {
    MenuTest::SetUp();
    heard_.clear();
}

// The host goes while the base fixture's application is still up. The monitor is then put back to
// 1920 by 1080 with a work area 40 shorter, so a test that changed it does not affect the next
// one.
void ComboTest::TearDown() {
    DestroyHost();
    platform::user::setVirtualMonitor(RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040});
    MenuTest::TearDown();
}

// A failed assertion leaves only this function, not the test that called it, so callers still
// check what they look up afterwards.
void ComboTest::MakeHost(const RECT& screen, const char* rootChildren) {
    host_ = std::make_unique<host_test::RecordingHost>(nullptr);
    const int width = screen.right - screen.left;
    const int height = screen.bottom - screen.top;
    HWND hwnd = host_->Create(nullptr, WS_POPUP, 0, screen.left, screen.top, width, height);
    ASSERT_NE(hwnd, nullptr);
    std::string xml = "<LOOM><root colorBkgnd=\"#ffffff\" font=\"face:Noto Sans,size:14\">";
    xml += rootChildren;
    xml += "</root></LOOM>";
    LOOM::SXmlDoc doc;
    ASSERT_TRUE(doc.LoadBuffer(xml.data(), xml.size()));
    ASSERT_TRUE(host_->InitFromLayoutXml(LOOM::XmlChild(doc, L"LOOM"), width, height));
    SetWindowPos(hwnd, nullptr, screen.left, screen.top, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
    host_->onEvent = [this](LOOM::EventArgs* args) -> BOOL {
        HeardEvent event{args->GetID(), -2, false, args->idFrom_};
        if (args->GetID() == LOOM::EventCBSelChange::EventID) {
            event.curSel = static_cast<LOOM::EventCBSelChange*>(args)->curSel_;
        } else if (args->GetID() == LOOM::EventCBDropdown::EventID) {
            LOOM::SDropDownWnd* dropDown = static_cast<LOOM::EventCBDropdown*>(args)->dropDown_;
            event.dropDownOpen = dropDown && dropDown->GetHwnd();
        }
        heard_.push_back(event);
        return FALSE;
    };
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    Pump();
    // Showing and focusing the window may raise events too; tests start from an empty record.
    heard_.clear();
}

void ComboTest::DestroyHost() {
    if (!host_) return;
    if (host_->GetHwnd()) host_->DestroyWindow();
    // Messages left by the destruction are handled while the host object still exists; only then
    // is it freed.
    Pump();
    host_.reset();
}

void ComboTest::ClickCombo(LOOM::SWindow* combo) {
    RECT rc = combo->GetWindowRect();
    Click(host_->GetHwnd(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

void ComboTest::ClickScreen(POINT screen) {
    ClickAt(screen);
    Pump();
}

void ComboTest::Wheel(LOOM::SWindow* window, int delta) {
    RECT rc = window->GetWindowRect();
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // Window rectangles are relative to the host's client area, but injected input takes screen
    // positions.
    ClientToScreen(host_->GetHwnd(), &pt);
    platform::user::injectMouseMove(pt.x, pt.y);
    platform::user::injectMouseWheel(delta, pt.x, pt.y);
    Pump();
}

HWND ComboTest::DropDownHwnd(LOOM::SComboBase* combo) const {
    LOOM::SDropDownWnd* dropDown = combo->GetDropDownWnd();
    return dropDown ? dropDown->GetHwnd() : nullptr;
}

RECT ComboTest::ScreenRect(HWND hwnd) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc;
}

std::vector<int> ComboTest::SelChanges() const {
    std::vector<int> out;
    for (const HeardEvent& e : heard_) {
        if (e.id == LOOM::EventCBSelChange::EventID) out.push_back(e.curSel);
    }
    return out;
}

int ComboTest::CountOf(int id) const {
    int n = 0;
    for (const HeardEvent& e : heard_) n += e.id == id ? 1 : 0;
    return n;
}

}  // namespace combo_test
