// Sealing throughput of one session's tunnel datagrams through the seal pool,
// as the session seals what one device read brought: batches of 64 incompressible
// 1350-byte packets, split into chunks of at least 16 on the caller and the
// pool's workers, each chunk on its own prepared cipher of the session key,
// by the real data-channel path (compression attempt, AES-256-CBC, outer
// layer), with no workers (the single-core path) and with 1, 2, 4 and 8. The
// closing lines print the speed-up over the single-core path; on a shared
// machine only the ratios mean anything.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kivnet/channel_cipher.h"
#include "kivnet/seal_pool.h"
#include "RatioReporter.h"

namespace {

constexpr size_t kPacketSize = 1350;
constexpr size_t kBatch = 64;
constexpr size_t kMinChunk = 16;
constexpr uint64_t kSessionId = 0x5EC0DE0012345678ULL;
const unsigned kWorkerCounts[] = {0, 1, 2, 4, 8};

const std::vector<std::string>& packets() {
  static const std::vector<std::string> batch = [] {
    std::mt19937 rng(1350);
    std::vector<std::string> out(kBatch, std::string(kPacketSize, '\0'));
    for (std::string& p : out)
      for (char& c : p) c = char(rng());
    return out;
  }();
  return batch;
}

void BM_PoolSeal(benchmark::State& state) {
  kiv::SealPoolOptions options;
  options.workers = unsigned(state.range(0));
  kiv::SealPool pool(options);
  kiv::udpcomm::ChannelCipher cipher;
  cipher.setKey("k3Yq8#Lz0pWm5Rt2Vx7Nc4Bg9Hd6Js1F");
  const std::vector<std::string>& in = packets();
  std::vector<std::string> out(kBatch);
  for (auto _ : state) {
    pool.forEachChunk(kBatch, kMinChunk, [&](size_t chunk, size_t begin, size_t end) {
      cipher.sealInto(chunk, 1, kSessionId, in.data() + begin, end - begin, out.data() + begin, 0);
    });
    benchmark::DoNotOptimize(out.data());
  }
  cipher.reset();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBatch));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBatch * kPacketSize));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (unsigned workers : kWorkerCounts)
    benchmark::RegisterBenchmark(("pool_seal_workers_" + std::to_string(workers)).c_str(), BM_PoolSeal)
        ->Arg(int64_t(workers))
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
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
