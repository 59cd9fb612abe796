// The cost of one per-packet trace line of the engine log at debug level 15, as the device
// reader writes it (inside a step of 32 lines, which go to "app.log" in one write) and alone
// (one write per line), and of one line of the networking library's log handed to its
// owner, beside the bare formatting of the same text with snprintf. The closing lines print
// each path's time over snprintf's and the instructions per line (user and kernel).
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "RatioReporter.h"
#include "kivnet/library_log.h"
#include "tunproxy/log.h"
#include "tunproxy/log_step.h"

namespace {

constexpr uint32_t TRACE = 0x46000089;  // level 9, as the device I/O trace lines
constexpr int STEP_LINES = 32;

// Instructions retired by this thread between start and stop, when the kernel lets us count.
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr attr{};
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~InstructionCounter() {
    if (fd_ >= 0) close(fd_);
  }
  void start() {
    if (fd_ < 0) return;
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  // Instructions since start, or -1.
  long long stop() {
    if (fd_ < 0) return -1;
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    long long count = 0;
    return read(fd_, &count, sizeof count) == sizeof count ? count : -1;
  }

 private:
  int fd_ = -1;
};

void report_instructions(benchmark::State& state, InstructionCounter& counter, long long lines) {
  const long long count = counter.stop();
  if (count >= 0 && lines > 0) state.counters["instructions/line"] = static_cast<double>(count) / lines;
}

void BM_Snprintf(benchmark::State& state) {
  char line[2048];
  int n = 0;
  InstructionCounter counter;
  counter.start();
  for (auto _ : state) {
    snprintf(line, sizeof line, "WIN32 I/O: TAP Read immediate return [%d,%d]", 65535, 1400 + (n++ & 63));
    benchmark::DoNotOptimize(line);
  }
  report_instructions(state, counter, state.iterations());
}

void BM_EngineLineInStep(benchmark::State& state) {
  int n = 0;
  InstructionCounter counter;
  counter.start();
  for (auto _ : state) {
    LogStep step;
    for (int i = 0; i < STEP_LINES; ++i)
      ENGINE_LOG(TRACE, "WIN32 I/O: TAP Read immediate return [%d,%d]", 65535, 1400 + (n++ & 63));
  }
  report_instructions(state, counter, state.iterations() * STEP_LINES);
  state.SetItemsProcessed(state.iterations() * STEP_LINES);
}

void BM_EngineLineAlone(benchmark::State& state) {
  int n = 0;
  InstructionCounter counter;
  counter.start();
  for (auto _ : state) ENGINE_LOG(TRACE, "WIN32 I/O: TAP Read immediate return [%d,%d]", 65535, 1400 + (n++ & 63));
  report_instructions(state, counter, state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void BM_LibraryLine(benchmark::State& state) {
  size_t bytes = 0;
  const kiv::LogLineCallback owner = [&bytes](const std::string& line) { bytes += line.size(); };
  int n = 0;
  InstructionCounter counter;
  counter.start();
  for (auto _ : state) kiv::emitLogLine(owner, "recv channelData, channelId=%d,size=%d", 1, 1400 + (n++ & 63));
  report_instructions(state, counter, state.iterations());
  benchmark::DoNotOptimize(bytes);
}

// Per line: the step bench runs 32 lines an iteration.
BENCHMARK(BM_Snprintf);
BENCHMARK(BM_EngineLineInStep);
BENCHMARK(BM_EngineLineAlone);
BENCHMARK(BM_LibraryLine);

}  // namespace

int main(int argc, char** argv) {
  char directory[] = "/tmp/log_line_bench.XXXXXX";
  if (mkdtemp(directory) == nullptr || chdir(directory) != 0) {
    printf("log_line_bench: skipped: no working directory for app.log\n");
    return 0;
  }
  reset_log_state();
  set_debug_level(15);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter(bench::RatioReporter::Clock::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reset_log_state();
  (void)remove("app.log");
  (void)remove("app.log.1");
  (void)rmdir(directory);
  double bare = 0, step = 0, alone = 0, library = 0;
  if (reporter.Seconds("BM_Snprintf", &bare) && reporter.Seconds("BM_EngineLineInStep", &step) &&
      reporter.Seconds("BM_EngineLineAlone", &alone) && reporter.Seconds("BM_LibraryLine", &library)) {
    printf("\nper line, over snprintf of the same text (CPU time):\n");
    printf("  engine line in a step of %d: %.2f  (%.0f ns)\n", STEP_LINES, step / STEP_LINES / bare,
           step / STEP_LINES * 1e9);
    printf("  engine line alone:            %.2f  (%.0f ns)\n", alone / bare, alone * 1e9);
    printf("  library line to its owner:    %.2f  (%.0f ns)\n", library / bare, library * 1e9);
  }
  benchmark::Shutdown();
  return 0;
}
