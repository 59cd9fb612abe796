/*
 * Gives the popup-menu tests an owner window that records menu messages and runs test steps while
 * a menu's modal loop holds the thread. Then queues a step and starts a timer on the owner; the
 * loop dispatches WM_TIMER to OwnerProc, which runs the step at the front. OwnerProc also stores
 * the messages that Received later filters. Both lists are global to the file because a window
 * procedure is a plain function, and SetUp empties them for each test.
 */
#include "menu_fixture.h"

#include <platform/user_hooks.h>

#include <deque>

#include "IImgDecoder.h"
#include "IRender.h"
#include "ResourceLoaders.h"

namespace menu_test {

namespace {

constexpr UINT_PTR kStepTimer = 0x7E57;
std::vector<OwnerMessage> gReceived;
std::deque<std::function<void()>> gSteps;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam != kStepTimer) break;
        // A window timer repeats until it is killed, and each call of Then is meant to run one
        // step.
        KillTimer(hwnd, kStepTimer);
        if (!gSteps.empty()) {
            // The step leaves the queue before it runs, because it may call Then itself and so add
            // to the same queue.
            auto step = std::move(gSteps.front());
            gSteps.pop_front();
            step();
        }
        return 0;
    case WM_COMMAND:
    case WM_INITMENUPOPUP:
    case WM_INITMENU:
    case WM_MENUSELECT:
    case WM_LBUTTONDOWN:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
        gReceived.push_back(OwnerMessage{message, wParam, lParam});
        return message == WM_MEASUREITEM || message == WM_DRAWITEM ? TRUE : 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void LoadSystemResourcesOnce() {
    // The static runs the loading once and keeps its result, so after a failure each later call
    // fails the assertion without another try.
    static bool loaded = [] {
        // The skins' pictures need a decoder; the host fixture's factory has none.
        LOOM::IImgDecoderFactory* decoders = nullptr;
        if (!LOOM::CreateImgDecoderFactoryGdip(&decoders)) return false;
        host_test::App()->GetRenderFactory()->SetImgDecoderFactory(decoders);
        decoders->Release();
        HMODULE library = LoadLibraryW(L"loom-sys-resource.dll");
        if (!library) return false;
        LOOM::IResProvider* provider = nullptr;
        if (!LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &provider)) return false;
        provider->Init(reinterpret_cast<WPARAM>(library), 0);
        const bool ok = host_test::App()->LoadSystemResources(provider) == 0;
        provider->Release();
        return ok;
    }();
    ASSERT_TRUE(loaded) << "loom-sys-resource.dll beside the test";
}

void MenuTest::SetUp() {
    HostTest::SetUp();
    LoadSystemResourcesOnce();
    static ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = L"MenuTestOwner";
        return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
    gReceived.clear();
    gSteps.clear();
    owner_ = CreateWindowExW(0, L"MenuTestOwner", L"owner", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    SetForegroundWindow(owner_);
    SetFocus(owner_);
    Pump();
    // Creating and activating the window may already have recorded messages; the test starts from
    // an empty record.
    gReceived.clear();
}

void MenuTest::TearDown() {
    DestroyWindow(owner_);
    // Steps that never ran may refer to locals of the finished test, so they are dropped and not
    // kept for the next one.
    gSteps.clear();
    HostTest::TearDown();
}

void MenuTest::Then(std::function<void()> step, UINT ms) {
    gSteps.push_back(std::move(step));
    // The steps share one timer id, and setting it again replaces the running timer. A test that
    // needs a second step therefore calls Then from inside the first.
    SetTimer(owner_, kStepTimer, ms, nullptr);
    // Moving the virtual clock makes the timer due without a real wait.
    platform::user::advanceVirtualClock(ms);
}

std::vector<OwnerMessage> MenuTest::Received(UINT message) const {
    std::vector<OwnerMessage> out;
    for (const OwnerMessage& m : gReceived) {
        if (m.message == message) out.push_back(m);
    }
    return out;
}

void MenuTest::ClickAt(POINT screen) {
    platform::user::injectMouseMove(screen.x, screen.y);
    platform::user::injectMouseButton(VK_LBUTTON, true, screen.x, screen.y);
    platform::user::injectMouseButton(VK_LBUTTON, false, screen.x, screen.y);
}

void MenuTest::PressKey(UINT vk) {
    platform::user::injectKey(vk, true);
    platform::user::injectKey(vk, false);
}

RECT MenuTest::WindowRectOf(HWND hwnd) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc;
}

}  // namespace menu_test
