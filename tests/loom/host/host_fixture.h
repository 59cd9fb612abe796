// What every host test runs under: the application object with the GDI render factory and the
// fixture layouts, a virtual clock, and helpers that inject input and pump the messages it
// makes, as a display and the message loop would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EventArgs.h"
#include "ISlotFunctor.h"
#include "SApplication.h"
#include "SHostWnd.h"

namespace host_test {

LOOM::SApplication* App();

// A subscriber that runs a function.
class FunctionSlot : public LOOM::ISlotFunctor {
public:
    explicit FunctionSlot(std::function<bool(LOOM::EventArgs*)> f) : f_(std::move(f)) {}
    bool Invoke(LOOM::EventArgs* args) override { return f_(args); }
    LOOM::ISlotFunctor* Clone() const override { return new FunctionSlot(*this); }
    bool Equal(const LOOM::ISlotFunctor& other) const override { return &other == this; }
    int GetSlotKind() const override { return 99; }

private:
    std::function<bool(LOOM::EventArgs*)> f_;
};

// A host that records the commands its tree hands it.
class RecordingHost : public LOOM::SHostWnd {
public:
    explicit RecordingHost(const wchar_t* layout) : SHostWnd(layout) {}
    BOOL HandleEvent(LOOM::EventArgs* args) override {
        if (args && args->GetID() == LOOM::EventCmd::EventID) commands.push_back(args->idFrom_);
        return onEvent ? onEvent(args) : FALSE;
    }
    std::vector<int> commands;
    std::function<BOOL(LOOM::EventArgs*)> onEvent;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs every message that is ready, through the application loop's filters; returns the
    // code of a WM_QUIT met on the way, or -1.
    int Pump();
    // Advances the virtual clock in steps, pumping after each.
    void Advance(ULONGLONG ms, ULONGLONG step = 10);

    // Input in the host's client coordinates.
    void Click(HWND host, int x, int y);
    void MoveMouse(HWND host, int x, int y);
    void Key(UINT vk, bool withShift = false);

    // The host's cache pixel (0xAARRGGBB) at a client point.
    static DWORD CachePixel(LOOM::SHostWnd& host, int x, int y);
    // Compares the host's whole cache with a committed picture of it.
    static void ExpectCacheLooksLike(LOOM::SHostWnd& host, const char* reference);
};

}  // namespace host_test
