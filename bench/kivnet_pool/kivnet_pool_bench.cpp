// Sealing throughput of one session's tunnel datagrams through the seal pool:
// bursts of 1350-byte incompressible packets handed in to one lane, sealed by
// the real data-channel path (compression attempt, AES-256-CBC under the
// session key, outer layer) and emitted in order, with no workers (the
// single-core path, on the caller) and with 1, 2, 4 and 8 workers. The
// closing lines print the speed-up over the single-core path; on a shared
// machine only the ratios mean anything.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "kivnet/channel_frame.h"
#include "kivnet/seal_pool.h"
#include "kivnet/thread_cipher_cache.h"
#include "RatioReporter.h"

namespace {

constexpr size_t kPacketSize = 1350;
constexpr int kBurst = 2048;
constexpr uint64_t kSessionId = 0x5EC0DE0012345678ULL;
const unsigned kWorkerCounts[] = {0, 1, 2, 4, 8};

const std::string& packet() {
  static const std::string bytes = [] {
    std::mt19937 rng(1350);
    std::string p(kPacketSize, '\0');
    for (char& c : p) c = char(rng());
    return p;
  }();
  return bytes;
}

// Counts what the lane emits and lets the bench wait for a whole burst.
struct Sink {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t datagrams = 0;
  uint64_t bytes = 0;

  void take(std::vector<kiv::SealResult>& batch) {
    uint64_t n = 0;
    for (const kiv::SealResult& r : batch) n += r.bytes.size();
    std::lock_guard<std::mutex> lock(mutex);
    datagrams += batch.size();
    bytes += n;
    cv.notify_all();
  }
  void waitFor(uint64_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return datagrams >= count; });
  }
};

void BM_PoolSeal(benchmark::State& state) {
  kiv::SealPoolOptions options;
  options.workers = unsigned(state.range(0));
  options.runInlineWhenQuiet = false;
  kiv::SealPool pool(options);
  Sink sink;
  auto lane = pool.openLane([&sink](std::vector<kiv::SealResult>& batch) { sink.take(batch); });
  auto key = std::make_shared<const std::string>("k3Yq8#Lz0pWm5Rt2Vx7Nc4Bg9Hd6Js1F");
  uint64_t handed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) {
      std::string bytes = packet();
      lane->submit([key, bytes](kiv::SealResult& out) {
        kiv::udpcomm::sealClientChannelDatagramInto(kiv::threadCipherFor(*key), 1, kSessionId, bytes.data(),
                                                    bytes.size(), out.bytes);
      });
    }
    handed += kBurst;
    sink.waitFor(handed);
  }
  lane->close();
  kiv::forgetCachedKey(*key);
  state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBurst * int64_t(kPacketSize));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (unsigned workers : kWorkerCounts)
    benchmark::RegisterBenchmark(("pool_seal_workers_" + std::to_string(workers)).c_str(), BM_PoolSeal)
        ->Arg(int64_t(workers))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  bench::RatioReporter reporter(bench::RatioReporter::Clock::kReal, bench::RatioReporter::Key::kFunctionName);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nsealing speed-up over the single-core path (time without workers / time with N):\n");
  for (unsigned workers : kWorkerCounts) {
    double ratio = 0;
    if (reporter.Ratio("pool_seal_workers_0", "pool_seal_workers_" + std::to_string(workers), &ratio))
      std::printf("  %u workers %5.2f\n", workers, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
