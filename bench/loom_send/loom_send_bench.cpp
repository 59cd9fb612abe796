// Cross-thread SendMessageW round trips against a bare condition-variable ping-pong between
// the same two threads in the same run: a worker asks, the UI thread answers. The ratio of
// the two rates is printed last.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr int kRoundTrips = 20000;
constexpr int kRepetitions = 5;
constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kSendPhase = WM_USER + 2;

using Clock = std::chrono::steady_clock;

// One phase is kRoundTrips trips, so a phase lasting 0.5 s gives 40,000 per second.
double perSecond(Clock::duration d) {
    return kRoundTrips / std::chrono::duration<double>(d).count();
}

// The UI thread answers kRoundTrips pings through a mutex and a condition variable.
struct PingPong {
    std::mutex lock;
    std::condition_variable changed;
    int ping = 0;
    int pong = 0;
};

// Adding one to the argument lets the worker check that each reply was really computed here and
// belongs to its own request.
LRESULT CALLBACK answerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kAsk) return static_cast<LRESULT>(w) + 1;
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

int main() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = answerProc;
    wc.lpszClassName = L"SendBenchWindow";
    if (!RegisterClassExW(&wc)) return 1;
    HWND window = CreateWindowExW(0, L"SendBenchWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!window) return 1;
    DWORD uiThread = GetCurrentThreadId();

    PingPong pp;
    double bestCondvar = 0, bestSend = 0;
    // Guards phase, measured and measuredReady, which pass work to the worker and its timing back.
    // The ping-pong has its own lock, so this one is not touched inside the timed loops.
    std::mutex phaseLock;
    std::condition_variable phaseChanged;
    int phase = 0;  // what the worker runs next; -1 ends it
    Clock::duration measured{};
    bool measuredReady = false;

    std::thread worker([&] {
        for (;;) {
            int next;
            {
                std::unique_lock<std::mutex> g(phaseLock);
                phaseChanged.wait(g, [&] { return phase != 0; });
                next = phase;
                // Taking the request clears it; otherwise the worker would run the same phase
                // again as soon as it came back to wait.
                phase = 0;
            }
            if (next < 0) return;
            Clock::time_point start = Clock::now();
            if (next == 1) {
                for (int i = 1; i <= kRoundTrips; ++i) {
                    std::unique_lock<std::mutex> g(pp.lock);
                    pp.ping = i;
                    pp.changed.notify_all();
                    // Waiting releases pp.lock, which is what lets the UI thread see the ping and
                    // write its pong.
                    pp.changed.wait(g, [&] { return pp.pong == i; });
                }
            } else {
                for (int i = 1; i <= kRoundTrips; ++i) {
                    if (SendMessageW(window, kAsk, static_cast<WPARAM>(i), 0) != i + 1) std::abort();
                }
                // Sent messages never come out of GetMessageW, so a posted one is needed to end
                // the UI thread's loop after the last reply.
                PostThreadMessageW(uiThread, kSendPhase, 0, 0);
            }
            std::lock_guard<std::mutex> g(phaseLock);
            measured = Clock::now() - start;
            measuredReady = true;
            phaseChanged.notify_all();
        }
    });

    // The old result is invalidated under the same lock that publishes the new phase, so
    // takeMeasured cannot return the previous phase's time.
    auto startPhase = [&](int p) {
        std::lock_guard<std::mutex> g(phaseLock);
        measuredReady = false;
        phase = p;
        phaseChanged.notify_all();
    };
    auto takeMeasured = [&] {
        std::unique_lock<std::mutex> g(phaseLock);
        phaseChanged.wait(g, [&] { return measuredReady; });
        return measured;
    };

    for (int rep = 0; rep < kRepetitions; ++rep) {
        // No lock is needed here: the worker touches these counters only after it has picked up
        // phase 1, and startPhase's mutex makes the reset visible to it.
        pp.ping = pp.pong = 0;
        startPhase(1);
        for (int i = 1; i <= kRoundTrips; ++i) {
            std::unique_lock<std::mutex> g(pp.lock);
            pp.changed.wait(g, [&] { return pp.ping == i; });
            pp.pong = i;
            pp.changed.notify_all();
        }
        // Keeps the fastest of the five repetitions, which is the one least disturbed by other
        // work.
        bestCondvar = std::max(bestCondvar, perSecond(takeMeasured()));

        startPhase(2);
        // The kAsk calls are answered inside GetMessageW, which runs answerProc for them while it
        // waits; the loop body sees only posted messages.
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kSendPhase) DispatchMessageW(&msg);
        bestSend = std::max(bestSend, perSecond(takeMeasured()));
    }
    // The worker uses the window and this function's locals by reference, so it is stopped and
    // joined before any of them goes away.
    startPhase(-1);
    worker.join();
    DestroyWindow(window);

    std::printf("condition-variable ping-pong: %.0f round trips/s\n", bestCondvar);
    std::printf("cross-thread SendMessageW:    %.0f round trips/s\n", bestSend);
    std::printf("SendMessageW / condition variable: %.1f%%\n", 100.0 * bestSend / bestCondvar);
    return 0;
}
