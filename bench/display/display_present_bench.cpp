// Frames of a 370 x 600 window that repaints all of itself each frame, presented through the
// shared-memory extension and through plain image uploads, on one Xvfb server in one run.
// Reports frames per second and the CPU time per frame of this process (painting and
// presenting) and of the X server (taking the pixels in), and the ratio of the two ways.
#include <windows.h>

#include <platform/display.h>

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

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
std::map<std::string, Result> gResults;

void presentFrames(benchmark::State& state, bool sharedMemory, const char* name) {
  xtest::XServer server;
  std::string why;
  if (!server.start(&why)) {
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
  HWND h = CreateWindowExW(0, L"PresentBench", L"bench", WS_POPUP | WS_VISIBLE, 100, 100, kWidth, kHeight, nullptr,
                           nullptr, nullptr, nullptr);
  UpdateWindow(h);
  platform::display::FlushDisplay(30000);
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
  if (frames > 0) {
    Result r{frames / wall, cpu * 1000 / frames, serverCpu * 1000 / frames};
    gResults[name] = r;
    state.counters["fps"] = r.fps;
    state.counters["client_cpu_ms_per_frame"] = r.clientCpuMs;
    state.counters["server_cpu_ms_per_frame"] = r.serverCpuMs;
  }
  DestroyWindow(h);
  UnregisterClassW(L"PresentBench", nullptr);
  platform::display::CloseDisplay();
}

void BM_PresentSharedMemory(benchmark::State& state) { presentFrames(state, true, "shared memory"); }
void BM_PresentPlainImage(benchmark::State& state) { presentFrames(state, false, "plain image"); }

BENCHMARK(BM_PresentSharedMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PresentPlainImage)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto shm = gResults.find("shared memory"), plain = gResults.find("plain image");
  if (shm != gResults.end() && plain != gResults.end()) {
    std::printf("\n370x600 full-window frames, shared memory / plain upload:\n");
    std::printf("  frames per second   %8.1f / %8.1f  ratio %.2f\n", shm->second.fps, plain->second.fps,
                shm->second.fps / plain->second.fps);
    const double shmCpu = shm->second.clientCpuMs + shm->second.serverCpuMs;
    const double plainCpu = plain->second.clientCpuMs + plain->second.serverCpuMs;
    std::printf("  CPU ms per frame    %8.3f / %8.3f  ratio %.2f (client %.3f / %.3f, server %.3f / %.3f)\n", shmCpu,
                plainCpu, shmCpu / plainCpu, shm->second.clientCpuMs, plain->second.clientCpuMs,
                shm->second.serverCpuMs, plain->second.serverCpuMs);
  }
  return 0;
}
