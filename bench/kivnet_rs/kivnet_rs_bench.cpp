// The Reed-Solomon codec on typical groups of 1400-byte shards: parity
// encoding and the rebuild of lost data shards (a new codec each time, as the
// error-correcting channel does), beside a bare XOR parity of the same shards
// in the same run (the encoding also with the 256-bit shuffle kernel and the
// table look-ups, for processors without the best one); the reliable channel's messages per second between two
// connections joined back to back; and the error-correcting channel's receiver on whole groups with the first
// data shards lost. The closing lines print throughput ratios
// against the XOR parity (the goal for encoding is 0.25 or more).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "kivnet/fec_adaptive_connection.h"
#include "kivnet/gf256_kernels.h"
#include "kivnet/reed_solomon.h"
#include "kivnet/rel_connection.h"
#include "RatioReporter.h"

namespace {

constexpr size_t kShardSize = 1400;

struct Shards {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<const uint8_t*> data;
  std::vector<uint8_t*> parity;

  Shards(int k, int m) : rows(size_t(k + m), std::vector<uint8_t>(kShardSize)) {
    std::mt19937 rng(uint32_t(k * 100 + m));
    for (auto& row : rows)
      for (uint8_t& b : row) b = uint8_t(rng());
    for (int i = 0; i < k; ++i) data.push_back(rows[size_t(i)].data());
    for (int i = 0; i < m; ++i) parity.push_back(rows[size_t(k + i)].data());
  }
};

// The multiply kernel of one benchmark (argument 2): 0 the best this
// processor has, else 1 + a kiv::gf256::Kernel. Restores the best after.
class KernelScope {
 public:
  explicit KernelScope(benchmark::State& state) {
    kiv::rsInitTables();
    int64_t choice = state.range(2);
    if (choice != 0 && !kiv::gf256::useKernel(kiv::gf256::Kernel(choice - 1)))
      state.SkipWithError("this processor cannot run the kernel");
  }
  ~KernelScope() { kiv::gf256::useKernel(kiv::gf256::bestKernel()); }
};

void rsEncode(benchmark::State& state) {
  const int k = int(state.range(0));
  const int m = int(state.range(1));
  KernelScope kernel(state);
  auto codec = kiv::rsNewCodec(k, m);
  Shards shards(k, m);
  for (auto _ : state) {
    kiv::rsCodeShards(codec->parityMatrix.data(), shards.data.data(), shards.parity.data(), k, m, kShardSize);
    benchmark::DoNotOptimize(shards.parity[0][0]);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * k * int64_t(kShardSize));
}

// The first m data shards lost, rebuilt from the m parity shards.
void rsRebuild(benchmark::State& state) {
  const int k = int(state.range(0));
  const int m = int(state.range(1));
  KernelScope kernel(state);
  Shards shards(k, m);
  {
    auto codec = kiv::rsNewCodec(k, m);
    kiv::rsCodeShards(codec->parityMatrix.data(), shards.data.data(), shards.parity.data(), k, m, kShardSize);
  }
  std::vector<std::vector<uint8_t>> work(shards.rows.begin(), shards.rows.begin() + k);
  std::vector<uint8_t*> blocks;
  for (auto& row : work) blocks.push_back(row.data());
  std::vector<const uint8_t*> parity(shards.parity.begin(), shards.parity.end());
  std::vector<int> numbers, erased;
  for (int i = 0; i < m && i < k; ++i) {
    numbers.push_back(i);
    erased.push_back(i);
  }
  for (auto _ : state) {
    auto codec = kiv::rsNewCodec(k, m);
    int rc = kiv::rsReconstruct(*codec, blocks.data(), kShardSize, parity.data(), numbers.data(), int(numbers.size()),
                                erased.data(), int(erased.size()));
    benchmark::DoNotOptimize(rc);
    benchmark::ClobberMemory();
  }
  if (work[0] != shards.rows[0]) state.SkipWithError("rebuilt shard differs");
  state.SetBytesProcessed(int64_t(state.iterations()) * k * int64_t(kShardSize));
}

// One parity shard: the XOR of the k data shards, a machine word at a time.
void xorParity(benchmark::State& state) {
  const int k = int(state.range(0));
  Shards shards(k, 1);
  uint8_t* out = shards.parity[0];
  for (auto _ : state) {
    std::memcpy(out, shards.data[0], kShardSize);
    for (int c = 1; c < k; ++c) {
      const uint8_t* in = shards.data[size_t(c)];
      for (size_t i = 0; i < kShardSize; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, out + i, 8);
        std::memcpy(&b, in + i, 8);
        a ^= b;
        std::memcpy(out + i, &a, 8);
      }
    }
    benchmark::DoNotOptimize(out[0]);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * k * int64_t(kShardSize));
}

// Messages of `size` bytes from one connection to another over a perfect
// link: every datagram (segments and acknowledgements) is handed over at once.
void relBackToBack(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  kiv::RelConnection a(1, 0), b(2, 0);
  for (kiv::RelConnection* c : {&a, &b}) c->setWindows(1024, 1024, 1024);
  std::string message(size, 'm');
  std::vector<std::string> toB, toA, delivered;
  bool closed = false;
  size_t received = 0;
  for (auto _ : state) {
    a.send(message.data(), int(message.size()), toB);
    for (const std::string& d : toB) b.input(d.data(), d.size(), delivered, toA, closed);
    toB.clear();
    for (const std::string& d : toA) a.input(d.data(), d.size(), delivered, toB, closed);
    toA.clear();
    received += delivered.size();
    delivered.clear();
  }
  if (received != size_t(state.iterations())) state.SkipWithError("messages lost");
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Groups of k data shards and m parity shards as the server sends them, the
// first `lost` data shards missing: the receiver delivers what came and
// rebuilds the rest. Items are groups.
void fecGroupInput(benchmark::State& state) {
  const int k = int(state.range(0));
  const int m = int(state.range(1));
  const int lost = int(state.range(2));
  kiv::rsInitTables();
  Shards shards(k, m);
  const size_t payloadSize = kShardSize - 2;
  for (int i = 0; i < k; ++i) {
    shards.rows[size_t(i)][0] = uint8_t(payloadSize & 0xFF);
    shards.rows[size_t(i)][1] = uint8_t(payloadSize >> 8);
  }
  auto codec = kiv::rsNewCodec(k, m);
  kiv::rsCodeShards(codec->parityMatrix.data(), shards.data.data(), shards.parity.data(), k, m, kShardSize);

  uint32_t clock = 0;
  btp::FecAdaptiveConnection fec([&clock] { return clock; });
  std::vector<std::string> delivered, out;
  btp::FecAdaptiveConnection::FecPacket packet;
  packet.dataShards = uint8_t(k);
  packet.parityShards = uint8_t(m);
  uint16_t group = 0;
  size_t received = 0;
  for (auto _ : state) {
    // A millisecond per group: finished groups expire long before their id
    // comes round again.
    ++clock;
    packet.group = group++;
    for (int i = lost; i < k + m; ++i) {
      packet.seq++;
      packet.index = uint16_t(i);
      packet.type = i < k ? btp::FecAdaptiveConnection::kTypeData : 242;
      packet.payload.assign(reinterpret_cast<const char*>(shards.rows[size_t(i)].data()), kShardSize);
      fec.input(packet.encode(), delivered, out);
    }
    received += delivered.size();
    delivered.clear();
    out.clear();
  }
  if (received != size_t(state.iterations()) * size_t(k)) state.SkipWithError("shards lost");
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.SetBytesProcessed(int64_t(state.iterations()) * k * int64_t(payloadSize));
}

void registerAll() {
  for (auto [k, m] : {std::pair<int, int>{7, 3}, {10, 3}}) {
    std::string group = std::to_string(k) + "," + std::to_string(m);
    const int64_t scalar = 1 + int64_t(kiv::gf256::Kernel::Scalar);
    const int64_t avx2 = 1 + int64_t(kiv::gf256::Kernel::Avx2);
    benchmark::RegisterBenchmark(("rs_encode/" + group).c_str(), rsEncode)->Args({k, m, 0});
    benchmark::RegisterBenchmark(("rs_encode_avx2/" + group).c_str(), rsEncode)->Args({k, m, avx2});
    benchmark::RegisterBenchmark(("rs_encode_scalar/" + group).c_str(), rsEncode)->Args({k, m, scalar});
    benchmark::RegisterBenchmark(("rs_rebuild/" + group).c_str(), rsRebuild)->Args({k, m, 0});
    benchmark::RegisterBenchmark(("xor_parity/" + group).c_str(), xorParity)->Args({k});
  }
  for (int size : {100, 1000, 4000})
    benchmark::RegisterBenchmark(("rel_back_to_back/" + std::to_string(size)).c_str(), relBackToBack)->Arg(size);
  for (int lost : {0, 2}) benchmark::RegisterBenchmark(("fec_group_input/7,3,lost" + std::to_string(lost)).c_str(), fecGroupInput)->Args({7, 3, lost});
}

void printRatio(const bench::RatioReporter& reporter, const char* path, const char* group) {
  double ratio = 0;
  if (!reporter.Ratio(std::string("xor_parity/") + group, std::string(path) + "/" + group, &ratio)) return;
  bool goal = std::strcmp(path, "rs_encode") == 0;
  std::printf("  %-16s (%-4s) %6.3f%s\n", path, group, ratio, goal && ratio < 0.25 ? "  (below goal)" : "");
}

void printRatios(const bench::RatioReporter& reporter) {
  std::printf("\nthroughput ratio against the bare XOR parity of the same shards (encode goal >= 0.25):\n");
  for (const char* group : {"7,3", "10,3"})
    for (const char* path : {"rs_encode", "rs_encode_avx2", "rs_encode_scalar", "rs_rebuild"}) printRatio(reporter, path, group);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerAll();
  bench::RatioReporter reporter(bench::RatioReporter::Clock::kReal, bench::RatioReporter::Key::kFunctionName);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
