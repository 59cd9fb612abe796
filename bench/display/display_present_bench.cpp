// Frames of a 370 x 600 window that repaints all of itself each frame, presented through
// memory shared with the server and through plain image uploads, on an Xvfb server of another
// user's (as a desktop's is) and on one of root's, in one run. Reports frames per second and
// the CPU time per frame of this process (painting and presenting) and of the X server (taking
// the pixels in), and the ratios: the other user's server against root's, plain against shared.
#include <windows.h>

#include <platform/display.h>

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "x_server.h"

namespace {

constexpr int kWidth = 370;
constexpr int kHeight = 600;

int gFrame = 0;

LRESULT CALLBACK paintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  // Every frame changes every pixel: bands whose colours move with the frame number.
  for (int y = 0; y < kHeight; y += 20) {
    RECT band{0, y, kWidth, y + 20};
    HBRUSH b = CreateSolidBrush(RGB((y + gFrame * 7) & 0xFF, (gFrame * 3) & 0xFF, (255 - y) & 0xFF));
    FillRect(dc, &band, b);
    DeleteObject(b);
  }
  EndPaint(h, &ps);
  return 0;
}

constexpr int kLeft = 100;
constexpr int kTop = 100;

// Handles this thread's messages until the server shows the window (30 s at most).
bool shownOnScreen(xtest::XServer& server, HWND h) {
  for (int i = 0; i < 3000; ++i) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    platform::display::FlushDisplay(30000);
    const unsigned long xid = platform::display::XWindowOf(h);
    if (xid && server.isViewable(static_cast<Window>(xid))) return true;
    Sleep(10);
  }
  return false;
}

// Whether the screen shows the frame's top band (0xRRGGBB as the server holds it).
bool showsFrame(xtest::XServer& server, int frame) {
  xtest::Shot shot;
  const uint32_t want = (static_cast<uint32_t>((frame * 7) & 0xFF) << 16) | (((frame * 3) & 0xFF) << 8) | 0xFF;
  return server.grabRoot(kLeft + 5, kTop + 5, 1, 1, &shot) && shot.at(0, 0) == want;
}

double cpuSeconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// User and system time of another process, from /proc.
double processSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  unsigned long utime = 0, stime = 0;
  // Fields after the command: state, then 10 numbers before utime and stime.
  std::sscanf(text.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Result {
  double fps = 0;
  double clientCpuMs = 0;
  double serverCpuMs = 0;
};
// Every run's result, the runs that find the number of iterations first; the summary takes the
// median of the repetitions (each case's last runs) by frames per second, which a run slowed by
// the shared machine's load does not move.
constexpr int kRepetitions = 7;
std::map<std::string, std::vector<Result>> gRuns;
std::map<std::string, Result> gResults;

void takeMedians() {
  for (auto& entry : gRuns) {
    auto& runs = entry.second;
    runs.erase(runs.begin(), runs.end() - std::min<size_t>(runs.size(), kRepetitions));
    std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.fps < b.fps; });
    gResults[entry.first] = runs[runs.size() / 2];
  }
}

void presentFrames(benchmark::State& state, xtest::ServerOwner owner, bool sharedMemory, const char* name) {
  xtest::XServer server;
  std::string why;
  if (!server.start(&why, owner)) {
    state.SkipWithError(("no X server: " + why).c_str());
    return;
  }
  platform::display::DisplayOptions options;
  options.sharedMemory = sharedMemory;
  if (!platform::display::OpenDisplay(server.name().c_str(), options)) {
    state.SkipWithError("cannot open the display");
    return;
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = paintProc;
  wc.lpszClassName = L"PresentBench";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, L"PresentBench", L"bench", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight, nullptr,
                           nullptr, nullptr, nullptr);
  UpdateWindow(h);
  // Frames presented before the server maps the window would cost nothing: they never count.
  if (!shownOnScreen(server, h)) {
    state.SkipWithError("the window was never mapped");
    return;
  }
  const double wall0 = cpuSeconds(CLOCK_MONOTONIC), cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double server0 = processSeconds(server.serverPid());
  int64_t frames = 0;
  for (auto _ : state) {
    ++gFrame;
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    // The frame counts once the server has it on the screen.
    if (!platform::display::FlushDisplay(30000)) {
      state.SkipWithError("the display did not take the frame");
      break;
    }
    ++frames;
  }
  const double wall = cpuSeconds(CLOCK_MONOTONIC) - wall0, cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  const double serverCpu = processSeconds(server.serverPid()) - server0;
  if (frames > 0 && !showsFrame(server, gFrame)) {
    state.SkipWithError("the screen does not show the last frame");
  } else if (frames > 0) {
    Result r{frames / wall, cpu * 1000 / frames, serverCpu * 1000 / frames};
    gRuns[name].push_back(r);
    state.counters["fps"] = r.fps;
    state.counters["client_cpu_ms_per_frame"] = r.clientCpuMs;
    state.counters["server_cpu_ms_per_frame"] = r.serverCpuMs;
  }
  DestroyWindow(h);
  UnregisterClassW(L"PresentBench", nullptr);
  platform::display::CloseDisplay();
}

constexpr auto kUsers = xtest::ServerOwner::desktopUser;
constexpr auto kRoots = xtest::ServerOwner::root;
void BM_SharedMemoryOnUsersServer(benchmark::State& s) { presentFrames(s, kUsers, true, "user's, shared"); }
void BM_PlainImageOnUsersServer(benchmark::State& s) { presentFrames(s, kUsers, false, "user's, plain"); }
void BM_SharedMemoryOnRootsServer(benchmark::State& s) { presentFrames(s, kRoots, true, "root's, shared"); }
void BM_PlainImageOnRootsServer(benchmark::State& s) { presentFrames(s, kRoots, false, "root's, plain"); }

BENCHMARK(BM_SharedMemoryOnUsersServer)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_PlainImageOnUsersServer)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_SharedMemoryOnRootsServer)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_PlainImageOnRootsServer)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime()->Repetitions(kRepetitions);

// Shared memory on the user's server costs what it costs on root's: frames per second within this
// share of root's.
constexpr double kSameCostGoal = 0.90;

// One line of the summary: a against b; with a goal, a's frames per second are at least that
// share of b's.
void compare(const char* what, const Result& a, const Result& b, double goal = 0) {
  const double aCpu = a.clientCpuMs + a.serverCpuMs, bCpu = b.clientCpuMs + b.serverCpuMs;
  std::printf("  %-30s fps %7.1f / %7.1f  ratio %.2f   CPU ms per frame %6.3f / %6.3f  ratio %.2f%s\n", what, a.fps,
              b.fps, a.fps / b.fps, aCpu, bCpu, aCpu / bCpu, a.fps / b.fps >= goal ? "" : "  (below goal)");
}

}  // namespace

int main(int argc, char** argv) {
  // The repetitions of the four cases taken in a shuffled turn, not one case after the other:
  // a burst of the shared machine's load then falls on every case alike, not on one side of a
  // ratio. Asked otherwise on the command line, as asked.
  std::vector<char*> args(argv, argv + argc);
  const bool orderAsked = std::any_of(args.begin() + 1, args.end(), [](const char* a) {
    return std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  });
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!orderAsked) args.push_back(interleave);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  takeMedians();
  const char* names[] = {"user's, shared", "user's, plain", "root's, shared", "root's, plain"};
  std::printf("\n370x600 full-window frames (CPU: this process and the X server, per frame):\n");
  for (const char* name : names) {
    auto r = gResults.find(name);
    if (r == gResults.end()) continue;
    std::printf("  %-16s fps %7.1f   CPU ms %6.3f (client %.3f, server %.3f)\n", name, r->second.fps,
                r->second.clientCpuMs + r->second.serverCpuMs, r->second.clientCpuMs, r->second.serverCpuMs);
  }
  auto found = [](const char* name) { return gResults.count(name) != 0; };
  if (found(names[0]) && found(names[2])) {
    compare("shared memory, user's / root's", gResults[names[0]], gResults[names[2]], kSameCostGoal);
  }
  if (found(names[1]) && found(names[0])) compare("user's server, plain / shared", gResults[names[1]], gResults[names[0]]);
  if (found(names[3]) && found(names[2])) compare("root's server, plain / shared", gResults[names[3]], gResults[names[2]]);
  return 0;
}
