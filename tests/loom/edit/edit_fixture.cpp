/*
 * Drives a host window full of edit fields with injected mouse and keyboard input and reads back
 * what the fields show and report. The input helpers inject their events and then pump the
 * messages, so the effect is in place when they return. While that happens, FieldHost notes the
 * state of each menu that opens, and the hook set in SetUp gathers notifications and menu commands
 * for the tests to compare. The reading helpers ask a field through edit messages or take pixels
 * from the host's cache. SetUp has to have created the window before the helpers for fields, input
 * or pixels are used.
 */
#include "edit_fixture.h"

#include <platform/image_codec.h>
#include <platform/user_hooks.h>

#include <cstring>
#include <filesystem>

#include "control/RichEditEvents.h"

using namespace LOOM;

namespace edit_test {

// Looks at WM_INITMENUPOPUP, which arrives before the popup is shown and carries the menu in
// wParam. menuStates is replaced for each menu, while menusOpened keeps counting. The message is
// passed on to the base class in either case, so recording changes nothing.
BOOL FieldHost::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                     DWORD dwMsgMapID) {
    if (uMsg == WM_INITMENUPOPUP) {
        HMENU menu = reinterpret_cast<HMENU>(wParam);
        menuStates.clear();
        for (UINT id = 1; id <= 5; ++id) menuStates.push_back(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED);
        ++menusOpened;
    }
    return RecordingHost::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void EditTest::SetUp() {
    MenuTest::SetUp();
    // A failed ASSERT in the base class only ends the base's SetUp, so it has to be asked for here
    // before going on.
    if (HasFatalFailure()) return;
    host_ = std::make_unique<FieldHost>();
    // Set before Create, so that events raised while the window is being built find the hook in
    // place.
    host_->onEvent = [this](EventArgs* args) -> BOOL {
        if (args->GetID() == EventRENotify::EventID) {
            auto* notice = static_cast<EventRENotify*>(args);
            notices_.push_back(Notice{args->nameFrom_ ? args->nameFrom_ : L"", notice->iNotify_});
        } else if (args->GetID() == EventREMenu::EventID) {
            menuCommands_.push_back(static_cast<EventREMenu*>(args)->uCmd_);
        }
        // Leaves the event unhandled, so that a recorded menu command is still carried out by the
        // field.
        return FALSE;
    };
    hwnd_ = host_->Create(nullptr, 0, 0, 0, 0);
    ASSERT_NE(hwnd_, nullptr);
    SetWindowPos(hwnd_, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    UpdateWindow(hwnd_);
    Pump();
    // Drops what was reported during creation; each test counts its notifications from zero.
    notices_.clear();
}

// host_ is still null if SetUp stopped early. The pump runs before the host is released, so
// messages left over from destroying the window still find a living object.
void EditTest::TearDown() {
    if (host_) {
        host_->DestroyWindow();
        Pump();
        host_.reset();
    }
    MenuTest::TearDown();
}

// An unknown name records a failure but does not stop the test; the caller then gets null.
SRichEdit* EditTest::Field(const wchar_t* name) {
    SRichEdit* field = host_->FindChildByName2<SRichEdit>(name);
    EXPECT_NE(field, nullptr);
    return field;
}

// Focuses the way a user would, with a click at the left edge and half height. This also moves the
// caret, so a test that needs a certain selection sets it afterwards.
void EditTest::Focus(SRichEdit* field) {
    const RECT r = field->GetClientArea();
    ClickAt(POINT{r.left + 1, (r.top + r.bottom) / 2});
}

// Sends one character per UTF-16 unit, so a character outside the basic plane arrives as two
// halves. No key presses are injected.
void EditTest::Type(const std::wstring& text) {
    for (wchar_t c : text) platform::user::injectChar(c);
    Pump();
}

// Modifiers go down before the key and come up after it, in reverse order, so the key finds them
// held.
void EditTest::Press(UINT vk, bool ctrl, bool shift) {
    if (ctrl) platform::user::injectKey(VK_CONTROL, true);
    if (shift) platform::user::injectKey(VK_SHIFT, true);
    platform::user::injectKey(vk, true);
    platform::user::injectKey(vk, false);
    if (shift) platform::user::injectKey(VK_SHIFT, false);
    if (ctrl) platform::user::injectKey(VK_CONTROL, false);
    Pump();
}

void EditTest::ClickAt(POINT point, bool shift) {
    if (shift) platform::user::injectKey(VK_SHIFT, true);
    Click(hwnd_, point.x, point.y);
    if (shift) platform::user::injectKey(VK_SHIFT, false);
    Pump();
    // The next click is one of its own, not the second of a double click.
    platform::user::advanceVirtualClock(1000);
    Pump();
}

void EditTest::DoubleClickAt(POINT point) {
    ClientToScreen(hwnd_, &point);
    platform::user::injectMouseMove(point.x, point.y);
    // Both clicks happen at the same point without moving the virtual clock, which makes them a
    // double click. The clock advances afterwards, so that a following click stands alone.
    for (int i = 0; i < 2; ++i) {
        platform::user::injectMouseButton(VK_LBUTTON, true, point.x, point.y);
        platform::user::injectMouseButton(VK_LBUTTON, false, point.x, point.y);
    }
    Pump();
    platform::user::advanceVirtualClock(1000);
    Pump();
}

// Takes client coordinates and goes by way of the midpoint, pumping after each step, so the field
// handles a press, two moves and a release one by one as in a real drag.
void EditTest::DragFrom(POINT from, POINT to) {
    ClientToScreen(hwnd_, &from);
    ClientToScreen(hwnd_, &to);
    platform::user::injectMouseMove(from.x, from.y);
    platform::user::injectMouseButton(VK_LBUTTON, true, from.x, from.y);
    Pump();
    platform::user::injectMouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
    Pump();
    platform::user::injectMouseMove(to.x, to.y);
    Pump();
    platform::user::injectMouseButton(VK_LBUTTON, false, to.x, to.y);
    Pump();
    platform::user::advanceVirtualClock(1000);
    Pump();
}

void EditTest::RightClickAt(POINT point) {
    ClientToScreen(hwnd_, &point);
    platform::user::injectMouseMove(point.x, point.y);
    platform::user::injectMouseButton(VK_RBUTTON, true, point.x, point.y);
    platform::user::injectMouseButton(VK_RBUTTON, false, point.x, point.y);
    Pump();
}

std::wstring EditTest::Text(SRichEdit* field) {
    return std::wstring(static_cast<const wchar_t*>(field->GetWindowText()));
}

CHARRANGE EditTest::Sel(SRichEdit* field) {
    // Preset to -1, so a field that does not answer cannot pass for one with its caret at 0.
    CHARRANGE range{-1, -1};
    field->SendTextMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range;
}

void EditTest::SetSel(SRichEdit* field, LONG from, LONG to) {
    // Equal ends place the caret without selecting anything.
    field->SendTextMessage(EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to));
}

POINT EditTest::PosOf(SRichEdit* field, LONG pos) {
    POINTL point{-1, -1};
    // The rich edit form of the message: the point to fill goes in wParam and the character index
    // in lParam. The result is the character's top left corner in client coordinates, and it moves
    // with scrolling.
    field->SendTextMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), pos);
    return POINT{point.x, point.y};
}

POINT EditTest::PointAt(SRichEdit* field, LONG pos) {
    POINT p = PosOf(field, pos);
    // PosOf gives the top of the line; 6 pixels lower the point lies inside the line, where a
    // click hits it.
    return POINT{p.x, p.y + 6};
}

// Row by row, without the right and bottom edges. It reads the host's cache and does not repaint,
// so a test updates the window first.
std::vector<DWORD> EditTest::PixelsOf(const RECT& rect) {
    std::vector<DWORD> pixels;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) pixels.push_back(CachePixel(*host_, x, y));
    }
    return pixels;
}

int EditTest::CountPixels(const RECT& rect, DWORD colour) {
    int count = 0;
    // The top byte is masked off on both sides, so only red, green and blue are compared.
    for (DWORD p : PixelsOf(rect)) count += (p & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    return count;
}

void EditTest::Shoot(const char* name) {
    UpdateWindow(hwnd_);
    Pump();
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    std::vector<uint8_t> bgra(static_cast<size_t>(rc.right) * rc.bottom * 4);
    for (int y = 0; y < rc.bottom; ++y) {
        for (int x = 0; x < rc.right; ++x) {
            // The alpha byte is forced to opaque. Copied on a little-endian machine, 0xAARRGGBB
            // lies in memory as blue, green, red, alpha, the order the buffer is named for.
            const uint32_t p = CachePixel(*host_, x, y) | 0xFF000000u;
            std::memcpy(&bgra[(static_cast<size_t>(y) * rc.right + x) * 4], &p, 4);
        }
    }
    std::filesystem::create_directories(HARLUNE_EDIT_SHOTS_DIR);
    const std::string path = std::string(HARLUNE_EDIT_SHOTS_DIR "/") + name + ".png";
    EXPECT_TRUE(platform::codec::WritePng(path, bgra.data(), rc.right, rc.bottom, nullptr)) << path;
}

int EditTest::Notifications(const wchar_t* field, DWORD code) const {
    int count = 0;
    for (const Notice& notice : notices_) count += notice.field == field && notice.code == code ? 1 : 0;
    return count;
}

// Gives an empty string both when the clipboard cannot be opened and when it holds no text. The
// handle stays the clipboard's own, so the characters are copied out and the block is unlocked but
// not freed.
std::wstring EditTest::ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void EditTest::SetClipboardText(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // One more than the length, for the terminating null that the text format needs: "clip" takes
    // five units.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    ASSERT_NE(block, nullptr);
    auto* chars = static_cast<wchar_t*>(GlobalLock(block));
    std::memcpy(chars, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    // Once this succeeds the system owns the block, which is why it is not freed here.
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    CloseClipboard();
}

}  // namespace edit_test
