// What the popup-menu tests run under: the host fixture's application with the system
// resources (the menu skins) loaded, and an owner window that records the menu messages it
// gets and runs a test's steps from inside a menu's modal loop.
#pragma once

#include <functional>
#include <vector>

#include "host_fixture.h"

namespace menu_test {

// A message the owner window received.
struct OwnerMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The menu skins of the system resources (and the picture decoder they need), once per program.
void LoadSystemResourcesOnce();

class MenuTest : public host_test::HostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the step from inside the modal loop once the virtual clock has moved on by ms and
    // all input before it has been handled (a timer of the owner: timers come last).
    void Then(std::function<void()> step, UINT ms = 10);
    // Messages of one kind the owner received.
    std::vector<OwnerMessage> Received(UINT message) const;
    // Left click at a screen point; no pump (a menu's loop takes it).
    static void ClickAt(POINT screen);
    static void PressKey(UINT vk);
    // The window rectangle of a menu's native window.
    static RECT WindowRectOf(HWND hwnd);

    HWND owner_ = nullptr;
};

}  // namespace menu_test
