// One 1350-byte tunnel packet through the client's data-channel path (compress,
// frame, AES-256-CBC under the session key, outer layer under AES-128-CBC) and
// a received one back out of it, beside the bare cost of the two CBC passes
// over the packet's bytes through OpenSSL's EVP with prepared keys. Run with a
// random (incompressible) packet and a typical compressible one; the closing
// lines print bare passes time / path time per pair (1 means the path costs no
// more than the ciphers alone; the goal is 0.80 or more).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "kivnet/aes_cbc.h"
#include "kivnet/channel_frame.h"
#include "kivnet/channel_iv.h"
#include "kivnet/compression.h"
#include "kivnet/compression_gate.h"
#include "kivnet/outer_layer.h"
#include "RatioReporter.h"

using namespace kiv::udpcomm;

namespace {

constexpr size_t kPacketSize = 1350;
constexpr uint8_t kChannel = 1;
constexpr uint64_t kSessionId = 0x5EC0DE0012345678ULL;
const std::string kSessionKey = "k3Yq8#Lz0pWm5Rt2Vx7Nc4Bg9Hd6Js1F";

std::string randomPacket() {
  std::mt19937 rng(1350);
  std::string packet(kPacketSize, '\0');
  for (char& c : packet) c = char(rng());
  return packet;
}

// An IPv4/TCP segment of an HTTP response: binary headers, then text drawn
// from a small vocabulary, which compresses about as well as web traffic does.
std::string compressiblePacket() {
  static const unsigned char ipTcp[40] = {0x45, 0x00, 0x05, 0x46, 0x1c, 0x46, 0x40, 0x00, 0x40, 0x06,
                                          0xb1, 0xe6, 0xc0, 0xa8, 0x00, 0x68, 0xc0, 0xa8, 0x00, 0x01,
                                          0x01, 0xbb, 0xd4, 0x31, 0x6e, 0x2b, 0x9a, 0x10, 0x00, 0x00,
                                          0x4c, 0x2d, 0x80, 0x18, 0x01, 0xf5, 0x3b, 0x1e, 0x00, 0x00};
  static const char* words[] = {"<div class=\"item\">", "</div>", "<a href=\"/news/", "\">", "</a>",
                                "the", "network", "tunnel", "server", "update", "release", "notes",
                                "account", "price", "<span>", "</span>", "2024", "\n", "connected", "region"};
  std::string packet(reinterpret_cast<const char*>(ipTcp), sizeof ipTcp);
  packet += "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: max-age=600\r\n\r\n";
  std::mt19937 rng(7);
  while (packet.size() < kPacketSize) {
    packet += words[rng() % (sizeof words / sizeof words[0])];
    packet += rng() % 3 == 0 ? std::to_string(rng() % 10000) : " ";
  }
  packet.resize(kPacketSize);
  return packet;
}

const std::string& packetOf(int kind) {
  static const std::string random = randomPacket();
  static const std::string text = compressiblePacket();
  return kind == 0 ? random : text;
}

// A prepared EVP context for one key and direction; each message only resets
// the IV, as the library's cipher does.
class EvpCbc {
 public:
  EvpCbc(const EVP_CIPHER* type, const std::string& key, bool encrypt) : ctx_(EVP_CIPHER_CTX_new()) {
    if (ctx_ == nullptr || EVP_CipherInit_ex(ctx_, type, nullptr, reinterpret_cast<const uint8_t*>(key.data()),
                                             nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1)
      throw std::runtime_error("EVP setup failed");
  }
  ~EvpCbc() { EVP_CIPHER_CTX_free(ctx_); }
  EvpCbc(const EvpCbc&) = delete;
  EvpCbc& operator=(const EvpCbc&) = delete;

  void run(uint8_t* data, size_t length, const kiv::CbcIv& iv) {
    int produced = 0;
    if (EVP_CipherInit_ex(ctx_, nullptr, nullptr, nullptr, iv.bytes, -1) != 1 ||
        EVP_CipherUpdate(ctx_, data, &produced, data, int(length)) != 1)
      throw std::runtime_error("EVP pass failed");
  }

 private:
  EVP_CIPHER_CTX* ctx_;
};

const kiv::CbcIv& outerIv() {
  static const kiv::CbcIv iv = kiv::cbcIvFromText(kOuterLayerIv);
  return iv;
}

// The packet's bytes in whole cipher blocks: what a bare pass enciphers.
std::vector<uint8_t> bareBuffer(int kind) {
  const std::string& packet = packetOf(kind);
  std::vector<uint8_t> buffer(kiv::paddedToBlock(packet.size()));
  std::memcpy(buffer.data(), packet.data(), packet.size());
  return buffer;
}

void BM_Seal(benchmark::State& state, int kind) {
  const std::string& packet = packetOf(kind);
  kiv::AesCbcCipher session(kSessionKey);
  size_t wire = 0;
  for (auto _ : state) {
    std::string datagram = sealClientChannelDatagram(session, kChannel, kSessionId, packet.data(), packet.size());
    wire = datagram.size();
    benchmark::DoNotOptimize(datagram.data());
  }
  state.counters["datagram_bytes"] = double(wire);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}

// The same with the sender's compression gate, as a session seals: after a
// run of packets that did not shrink it stops trying, for a while.
void BM_SealGated(benchmark::State& state, int kind) {
  const std::string& packet = packetOf(kind);
  kiv::AesCbcCipher session(kSessionKey);
  CompressionGate gate;
  std::string datagram;
  for (auto _ : state) {
    sealClientChannelDatagramInto(session, kChannel, kSessionId, packet.data(), packet.size(), datagram, &gate);
    benchmark::DoNotOptimize(datagram.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}

void BM_BareEncrypt(benchmark::State& state, int kind) {
  std::vector<uint8_t> buffer = bareBuffer(kind);
  EvpCbc aes256(EVP_aes_256_cbc(), kSessionKey, true);
  EvpCbc aes128(EVP_aes_128_cbc(), kOuterLayerKey, true);
  for (auto _ : state) {
    aes256.run(buffer.data(), buffer.size(), dataChannelCbcIv());
    aes128.run(buffer.data(), buffer.size(), outerIv());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packetOf(kind).size()));
}

// The client's receive path: the datagram arrives in the read buffer, the
// outer layer comes off in place, then the server's payload is opened.
void BM_Open(benchmark::State& state, int kind) {
  const std::string& packet = packetOf(kind);
  kiv::AesCbcCipher session(kSessionKey);
  const std::string datagram = sealServerChannelDatagram(session, kChannel, packet.data(), packet.size());
  std::vector<uint8_t> received(datagram.size());
  std::string opened;
  for (auto _ : state) {
    std::memcpy(received.data(), datagram.data(), datagram.size());
    size_t offset = 0, length = 0;
    if (!deShufPacketInPlace(received.data(), received.size(), offset, length) || received[offset] != kChannel) {
      state.SkipWithError("the outer layer refused the datagram");
      break;
    }
    openServerChannelPayload(session, received.data() + offset + 1, length - 1, opened);
    benchmark::DoNotOptimize(opened.data());
  }
  if (opened != packet) state.SkipWithError("the opened packet differs from the one sealed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
}

void BM_BareDecrypt(benchmark::State& state, int kind) {
  std::vector<uint8_t> buffer = bareBuffer(kind);
  EvpCbc aes128(EVP_aes_128_cbc(), kOuterLayerKey, false);
  EvpCbc aes256(EVP_aes_256_cbc(), kSessionKey, false);
  for (auto _ : state) {
    aes128.run(buffer.data(), buffer.size(), outerIv());
    aes256.run(buffer.data(), buffer.size(), dataChannelCbcIv());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packetOf(kind).size()));
}

const char* const kKinds[] = {"random", "compressible"};
constexpr double kGoal = 0.80;

void registerAll() {
  for (int kind = 0; kind < 2; ++kind) {
    std::string suffix = std::string("/") + kKinds[kind];
    for (auto* b : {benchmark::RegisterBenchmark(("seal" + suffix).c_str(), BM_Seal, kind),
                    benchmark::RegisterBenchmark(("seal_gated" + suffix).c_str(), BM_SealGated, kind),
                    benchmark::RegisterBenchmark(("bare_encrypt" + suffix).c_str(), BM_BareEncrypt, kind),
                    benchmark::RegisterBenchmark(("open" + suffix).c_str(), BM_Open, kind),
                    benchmark::RegisterBenchmark(("bare_decrypt" + suffix).c_str(), BM_BareDecrypt, kind)})
      b->Repetitions(5)->ReportAggregatesOnly(true);
  }
}

void printRatio(const bench::RatioReporter& reporter, const char* path, const char* bare, const char* kind) {
  double ratio = 0;
  if (!reporter.Ratio(std::string(bare) + "/" + kind, std::string(path) + "/" + kind, &ratio)) return;
  std::string name = std::string(path) + "/" + kind;
  std::printf("  %-24s %5.2f%s\n", name.c_str(), ratio, ratio >= kGoal ? "" : "  (below goal)");
}

void printRatios(const bench::RatioReporter& reporter) {
  std::printf("\nthroughput ratio, bare CBC passes time / library path time (goal >= %.2f):\n", kGoal);
  for (const char* kind : kKinds) {
    printRatio(reporter, "seal", "bare_encrypt", kind);
    printRatio(reporter, "seal_gated", "bare_encrypt", kind);
    printRatio(reporter, "open", "bare_decrypt", kind);
  }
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
