/*
 * Builds the shared application on first use and drives it by hand for each test. SetUp switches
 * to a virtual clock and clears the input state, and TearDown undoes this. The input helpers
 * inject events at screen positions and then call Pump, so their effects are complete on return;
 * Advance does the same for timers.
 */
#include "host_fixture.h"

#include <platform/user_hooks.h>

#include <vector>

#include "IRender.h"
#include "reference_image.h"
#include "ResourceLoaders.h"

namespace host_test {

LOOM::SApplication* App() {
    // Made once and never freed. A failed factory leaves a null that later calls return too, which
    // SetUp reports.
    static LOOM::SApplication* app = [] {
        LOOM::IRenderFactory* factory = nullptr;
        if (!LOOM::CreateRenderFactoryGdi(&factory)) return static_cast<LOOM::SApplication*>(nullptr);
        auto* created = new LOOM::SApplication(factory, nullptr);
        // The local reference is dropped only after the application has been given the factory;
        // the provider below follows the same order.
        factory->Release();
        LOOM::IResProvider* provider = nullptr;
        if (LOOM::CreateResProviderOfType(0, &provider)) {
            provider->Init(0, 0);
            created->AddResProvider(provider, L"uidef:xml_host_test");
            provider->Release();
        }
        return created;
    }();
    return app;
}

void HostTest::SetUp() {
    ASSERT_NE(App(), nullptr);
    platform::user::useVirtualClock(1000);
    platform::user::resetInputState();
    Pump();
}

void HostTest::TearDown() {
    Pump();
    platform::user::resetInputState();
    platform::user::useRealClock();
}

int HostTest::Pump() {
    int quit = -1;
    MSG msg;
    LOOM::SMessageLoop* loop = App()->GetMessageLoop();
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit = static_cast<int>(msg.wParam);
            // Goes on after a quit so that nothing stays queued for the next test. Of several
            // quits the last code counts.
            continue;
        }
        if (loop && loop->FilterMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return quit;
}

void HostTest::Advance(ULONGLONG ms, ULONGLONG step) {
    // Whole steps are taken, so 25 ms in steps of 10 advances 30. A step of 0 would never end.
    for (ULONGLONG done = 0; done < ms; done += step) {
        platform::user::advanceVirtualClock(step);
        Pump();
    }
}

void HostTest::MoveMouse(HWND host, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(host, &pt);
    platform::user::injectMouseMove(pt.x, pt.y);
    Pump();
}

void HostTest::Click(HWND host, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(host, &pt);
    // All three events are queued before the one Pump, so the press is not handled in isolation.
    platform::user::injectMouseMove(pt.x, pt.y);
    platform::user::injectMouseButton(VK_LBUTTON, true, pt.x, pt.y);
    platform::user::injectMouseButton(VK_LBUTTON, false, pt.x, pt.y);
    Pump();
}

void HostTest::Key(UINT vk, bool withShift) {
    if (withShift) platform::user::injectKey(VK_SHIFT, true);
    platform::user::injectKey(vk, true);
    platform::user::injectKey(vk, false);
    if (withShift) platform::user::injectKey(VK_SHIFT, false);
    Pump();
}

DWORD HostTest::CachePixel(LOOM::SHostWnd& host, int x, int y) {
    LOOM::IRenderTarget* cache = host.GetHostCache();
    // 0 also stands for a missing cache, which looks like a fully transparent black pixel.
    return cache ? static_cast<DWORD>(cache->GetPixel(x, y)) : 0;
}

void HostTest::ExpectCacheLooksLike(LOOM::SHostWnd& host, const char* reference) {
    LOOM::IRenderTarget* cache = host.GetHostCache();
    // A failure here leaves just this helper; the calling test goes on.
    ASSERT_NE(cache, nullptr);
    RECT rc{};
    GetClientRect(host.GetHwnd(), &rc);
    // Widened before multiplying, so the product is not computed in int. Pixels lie row by row: at
    // width 370, (5, 2) is index 745.
    std::vector<uint32_t> pixels(static_cast<size_t>(rc.right) * rc.bottom);
    for (int y = 0; y < rc.bottom; ++y) {
        for (int x = 0; x < rc.right; ++x) pixels[static_cast<size_t>(y) * rc.right + x] = cache->GetPixel(x, y);
    }
    loom_test::CompareWithReference(pixels.data(), rc.right, rc.bottom, std::string(HARLUNE_HOST_REFERENCE_DIR "/") + reference);
}

}  // namespace host_test
