// Sealing throughput of one session's tunnel datagrams through the seal pool,
// as the session seals what device reads bring: batches of 64 incompressible
// 1350-byte packets, each sealed whole (its packets' ciphers side by side) as
// one job of an ordered lane, several batches in flight, by the real
// data-channel path (compression attempt, AES-256-CBC, outer layer), with no
// workers (the single-core path: every batch on the caller) and with 1, 2, 4
// and 8. The closing lines print the speed-up over the single-core path; on a
// shared machine only the ratios mean anything.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kivnet/channel_cipher.h"
#include "kivnet/ordered_lane.h"
#include "kivnet/seal_pool.h"
#include "RatioReporter.h"

namespace {

constexpr size_t kPacketSize = 1350;
constexpr size_t kBatch = 64;
constexpr size_t kBatchesPerRound = 32;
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

// One device read's packets, sealed on whichever thread runs it.
class SealJob : public kiv::OrderedLane::Job {
 public:
  SealJob(kiv::udpcomm::ChannelCipher& cipher, const std::vector<std::string>& in)
      : cipher_(cipher), in_(in), out_(in.size()) {}
  void run(size_t slot) override { cipher_.sealInto(slot, 1, kSessionId, in_.data(), in_.size(), out_.data(), 0); }
  void finish() override { benchmark::DoNotOptimize(out_.data()); }

 private:
  kiv::udpcomm::ChannelCipher& cipher_;
  const std::vector<std::string>& in_;
  std::vector<std::string> out_;
};

void BM_PoolSeal(benchmark::State& state) {
  kiv::SealPoolOptions options;
  options.workers = unsigned(state.range(0));
  kiv::SealPool pool(options);
  kiv::udpcomm::ChannelCipher cipher;
  cipher.setKey("k3Yq8#Lz0pWm5Rt2Vx7Nc4Bg9Hd6Js1F");
  const std::vector<std::string>& in = packets();
  {
    kiv::OrderedLane lane(pool);
    for (auto _ : state) {
      for (size_t b = 0; b < kBatchesPerRound; ++b) {
        std::unique_ptr<kiv::OrderedLane::Job> job = lane.takeSpare();
        if (!job) job = std::make_unique<SealJob>(cipher, in);
        lane.submit(std::move(job), false);
      }
      lane.drain();
    }
  }
  cipher.reset();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBatchesPerRound * kBatch));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBatchesPerRound * kBatch * kPacketSize));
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
