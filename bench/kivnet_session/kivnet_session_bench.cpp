// Calls through a client session against the service peer over loopback,
// each beside a bare UDP echo over loopback measured in the same run: the
// most the machine's loopback can do for the same exchange.
//
//   calls:  one 100-byte call answered with its 100 bytes, one at a time,
//           beside one 100-byte datagram echoed back;
//   bulk:   one 1 MiB call answered with its 1 MiB, beside 1 MiB sent as
//           1300-byte datagrams (64 in flight) and echoed back.
//
// The closing lines print session / bare echo for both (goal for bulk: 0.25
// or more).
#include <benchmark/benchmark.h>
#include <test_service_key.h>
#include <unistd.h>
#include <winsock2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kivnet/blocking_queue.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/udp_client_session.h"
#include "servicepeer/service_peer.h"
#include "Loopback.h"
#include "RatioReporter.h"

using kiv::udpcomm::ResendPacketSessionMgr;
using kiv::udpcomm::SessionNotify;
using kiv::udpcomm::UdpClientSession;

namespace {

using bench::loopback;

// One call's parameter; the bare echo sends a datagram of the same size, so both calls benchmarks
// move the same payload.
constexpr size_t kCallSize = 100;
constexpr size_t kBulkSize = 1 << 20;
// With the window of 64 below, at most 64 * 1300 = 83200 payload bytes are in flight in the bare
// bulk echo, far less than the 4 MiB socket buffers asked for in boundSocket.
constexpr size_t kDatagramSize = 1300;
constexpr size_t kEchoWindow = 64;

// The same seed gives the same bytes, so a session benchmark and its bare counterpart send
// identical payloads: seed 1 for the calls, seed 2 for the bulk.
std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = char(rng());
  return bytes;
}

// Needs WSAStartup to have run. Port 0 lets bind pick a free port, which portOf reads back
// afterwards.
SOCKET boundSocket() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) throw std::runtime_error("no socket");
  SOCKADDR_IN a = loopback(0);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("no bind");
  int buffer = 4 << 20;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  // Bounds each receive to two seconds, so a lost datagram ends a client's wait with an error
  // instead of hanging the run. The echo thread shares the setting and treats the timeout as
  // idleness.
  DWORD timeoutMs = 2000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
  return s;
}

// The socket must be bound already. The port comes back in network byte order, hence ntohs.
uint16_t portOf(SOCKET s) {
  SOCKADDR_IN a{};
  int length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// A thread that sends every datagram back where it came from.
class BareEcho {
 public:
  // The socket is opened before the thread is created, because the loop uses it at once. The
  // thread holds a bare pointer to this object, which must therefore outlive it.
  BareEcho() : socket_(boundSocket()) {
    thread_ = CreateThread(nullptr, 0, &BareEcho::run, this, 0, nullptr);
  }
  uint16_t port() const { return portOf(socket_); }

 private:
  static DWORD WINAPI run(LPVOID self) {
    static_cast<BareEcho*>(self)->loop();
    return 0;
  }
  void loop() {
    // Larger than any UDP payload, so a datagram is not cut short on its way back.
    std::vector<char> buffer(65536);
    for (;;) {
      SOCKADDR_IN from{};
      // recvfrom overwrites the length with that of the sender's address, so it is set afresh for
      // each datagram.
      int fromLength = sizeof from;
      int n = recvfrom(socket_, buffer.data(), int(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n < 0) {
        // A timeout only means that nobody is sending, for example while a session benchmark runs.
        // Any other error ends the thread.
        if (WSAGetLastError() == WSAETIMEDOUT) continue;
        return;
      }
      sendto(socket_, buffer.data(), n, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
  }
  SOCKET socket_;
  HANDLE thread_;
};

// Everything the benchmarks share; made once and kept for the whole run.
struct Setup {
  // Winsock is started before the sockets made in this body, and the peer is started before its
  // port is read for the session.
  Setup() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    peer.registerHandler("echo", [](const servicepeer::CallContext&, const std::string& param) {
      return servicepeer::CallReply::response(param);
    });
    peer.start();
    // The length is given because the key is raw bytes: a zero byte in it must not end the string.
    std::string key(reinterpret_cast<const char*>(servicepeer::kTestServicePublicKey), 32);
    kiv::udpcomm::UdpSessionConfig config;
    config.deviceKey = "bench";
    session = std::make_shared<UdpClientSession>(key, "127.0.0.1", peer.port(), config);
    ResendPacketSessionMgr::getInstance().Regist(session);
    if (!session->start(&queue)) throw std::runtime_error("the session did not start");
    echo = std::make_unique<BareEcho>();
    client = boundSocket();
  }
  servicepeer::ServicePeer peer;
  kiv::BlockingQueue<SessionNotify> queue;
  std::shared_ptr<UdpClientSession> session;
  // Held by pointer so that the constructor body can make it after WSAStartup; a plain member
  // would open its socket before the body ran.
  std::unique_ptr<BareEcho> echo;
  SOCKET client;
};

// Built on the first call, ahead of the caller's timed loop. It is not deleted, so the echo
// thread's pointer into it stays valid until the process ends.
Setup& setup() {
  static Setup* s = new Setup();
  return *s;
}

void session_calls(benchmark::State& state) {
  Setup& s = setup();
  std::string param = randomBytes(kCallSize, 1);
  for (auto _ : state) {
    // The next call starts only when this one has returned, so this measures round-trip time, not
    // parallel throughput. Only the reply's length is compared.
    std::string reply = s.session->sendRpc("echo", param, 5000);
    if (reply.size() != param.size()) state.SkipWithError("wrong reply");
  }
  state.SetItemsProcessed(state.iterations());
}

void bare_echo_calls(benchmark::State& state) {
  Setup& s = setup();
  std::string payload = randomBytes(kCallSize, 1);
  SOCKADDR_IN to = loopback(s.echo->port());
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    sendto(s.client, payload.data(), int(payload.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // One receive for each send keeps a single datagram in flight, matching session_calls. A
    // timeout gives a negative result and so fails the comparison too.
    if (recv(s.client, buffer.data(), int(buffer.size()), 0) != int(payload.size())) state.SkipWithError("echo lost");
  }
  state.SetItemsProcessed(state.iterations());
}

void session_bulk(benchmark::State& state) {
  Setup& s = setup();
  std::string param = randomBytes(kBulkSize, 2);
  for (auto _ : state) {
    std::string reply = s.session->sendRpc("echo", param, 30000);
    if (reply.size() != param.size()) state.SkipWithError("wrong reply");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBulkSize));
}

void bare_echo_bulk(benchmark::State& state) {
  Setup& s = setup();
  std::string payload = randomBytes(kBulkSize, 2);
  SOCKADDR_IN to = loopback(s.echo->port());
  std::vector<char> buffer(65536);
  // Rounded up: 1048576 / 1300 leaves a remainder, so 806 full datagrams are followed by one of
  // 776 bytes, 807 in all.
  size_t datagrams = (kBulkSize + kDatagramSize - 1) / kDatagramSize;
  for (auto _ : state) {
    size_t sent = 0, received = 0;
    while (received < datagrams) {
      // Fills the window, then each echo received below makes room for one more datagram. Since
      // received never passes sent, the unsigned difference cannot wrap.
      while (sent < datagrams && sent - received < kEchoWindow) {
        size_t offset = sent * kDatagramSize;
        size_t n = kBulkSize - offset < kDatagramSize ? kBulkSize - offset : kDatagramSize;
        sendto(s.client, payload.data() + offset, int(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ++sent;
      }
      if (recv(s.client, buffer.data(), int(buffer.size()), 0) <= 0) {
        state.SkipWithError("echo lost");
        // Leaves only the inner loop; the error set above is what stops the benchmark's own loop.
        break;
      }
      ++received;
    }
  }
  // Counts the payload once per round trip, as session_bulk does, so the two rates compare
  // directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBulkSize));
}

void registerAll() {
  // Real time is needed because much of the work runs on other threads and the caller mostly
  // waits, which its own CPU time would not show.
  for (auto* b : {benchmark::RegisterBenchmark("session_calls", session_calls),
                  benchmark::RegisterBenchmark("bare_echo_calls", bare_echo_calls),
                  benchmark::RegisterBenchmark("session_bulk", session_bulk),
                  benchmark::RegisterBenchmark("bare_echo_bulk", bare_echo_bulk)})
    b->UseRealTime()->Repetitions(3)->MinTime(0.5);
}

// Divides the bare time by the session time, so higher is better: 2 ms bare against 8 ms through
// the session gives 0.25. A goal of 0 means that none is printed.
void printRatio(const bench::RatioReporter& reporter, const char* label, const char* session, const char* bare,
                double goal) {
  double ratio = 0;
  if (!reporter.Ratio(bare, session, &ratio)) {
    std::printf("  %-34s n/a\n", label);
    return;
  }
  std::printf("  %-34s %5.2f", label, ratio);
  if (goal > 0) std::printf("  (goal >= %.2f%s)", goal, ratio >= goal ? "" : ", below goal");
  std::printf("\n");
}

void printRatios(const bench::RatioReporter& reporter) {
  std::printf("\nsession / bare UDP echo over loopback (median times, same work per iteration):\n");
  printRatio(reporter, "calls (100 B, calls per second)", "session_calls", "bare_echo_calls", 0);
  printRatio(reporter, "bulk (1 MiB, bytes per second)", "session_bulk", "bare_echo_bulk", 0.25);
}

}  // namespace

// Initialize removes the library's own flags from the arguments; anything left over is reported
// and ends the program with 1. The ratios need the finished run's times, so they are printed last.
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
