// What the scroll-container tests run under: the control tests' application with the built-in
// skins loaded (the scroll bars draw with the system scroll-bar skin), a virtual clock, and a
// native window that takes the windows' timers and hands them back as the host window does.
#pragma once

#include <gtest/gtest.h>

#include "control/SPanel.h"
#include "control_fixture.h"

namespace scroll_test {

constexpr int kEventScroll = 10004;
constexpr int kEventOriginChanged = 10002;
constexpr int kEventSizeChanged = 10003;

// A panel whose scroll records a test can set in one go.
class RecordPanel : public LOOM::SPanel {
public:
    void SetRecord(BOOL vertical, int min, int max, UINT page, int pos) {
        SCROLLINFO& si = vertical ? siVer_ : siHoz_;
        si.nMin = min;
        si.nMax = max;
        si.nPage = page;
        si.nPos = pos;
        si.nTrackPos = -1;
    }
};

class ScrollTest : public control_test::ControlTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The native window timers go to.
    HWND TimerHost() const { return timerHost_; }
    // Advances the virtual clock in 10 ms steps, handing out the timers that came due.
    void Advance(ULONGLONG ms);
    // A panel of the given size at (0, 0) under the container's root, with 12-pixel bars
    // and arrows; the container owns it.
    static RecordPanel* AddPanel(window_test::TestContainer& host, int width, int height);
    // Presses and releases in the non-client area, as the container delivers them.
    static void NcPress(LOOM::SWindow* window, int x, int y);
    static void NcRelease(LOOM::SWindow* window, int x, int y);
    static void NcMove(LOOM::SWindow* window, int x, int y);

private:
    HWND timerHost_ = nullptr;
};

}  // namespace scroll_test
