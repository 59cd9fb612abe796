// Every control of the third batch in one window with the built-in skins, as a person sees
// it: menu bar, slider, spin button with its buddy, hot-key field, date-time picker, split
// window, both calendars, and the native-window and COM hosts (empty here).
#include "gallery_dates.h"
#include "menu_fixture.h"

using namespace LOOM;

namespace menu_test {
namespace {

class Gallery18Test : public MenuTest {};

TEST_F(Gallery18Test, EveryControlInOneWindow) {
    host_test::RecordingHost host(L"LAYOUT:gallery18");
    HWND hwnd = host.Create(nullptr, 100, 100, 720, 420);
    ASSERT_NE(hwnd, nullptr);
    const wchar_t* names[] = {L"bar", L"slider", L"spin", L"hotkey", L"picker", L"split",
                              L"calendar", L"calendarex", L"native", L"ax"};
    for (const wchar_t* name : names) EXPECT_NE(host.FindChildByName(name), nullptr) << "missing";
    PinGalleryDates(host);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    host.UpdateWindow();
    ExpectCacheLooksLike(host, "gallery18.png");
    host.DestroyWindow();
}

}  // namespace
}  // namespace menu_test
