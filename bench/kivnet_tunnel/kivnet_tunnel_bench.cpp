// Tunnel packets per second through the access client to the service peer's
// echo over loopback, beside a bare UDP echo over loopback measured in the
// same run: the most the machine's loopback can do for the same exchange.
//
// Both send the same packets (sizes 20 to 1350 bytes, 64 unanswered at most)
// and wait for every echo. The tunnel's packets are compressed, sealed and
// framed by the client's session, opened, echoed and sealed again by the
// peer, and opened by the client's session, which hands them to the
// application's receiver. The closing line prints tunnel / bare echo.
#include <benchmark/benchmark.h>
#include <test_service_key.h>
#include <unistd.h>
#include <winsock2.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/udp_access_client.h"
#include "servicepeer/account_store.h"
#include "servicepeer/service_peer.h"
#include "servicepeer/tunnel_access_server.h"
#include "Loopback.h"
#include "RatioReporter.h"

namespace {

using bench::loopback;

// Each iteration sends this whole set once, and printRatio divides the same number by the time of
// one iteration to get packets per second.
constexpr size_t kPacketsPerIteration = 2000;
constexpr size_t kWindow = 64;
const char kToken[] = "bench-token";
constexpr int64_t kUid = 7;

// The fixed seed makes the set the same in every run. The remainder of a division by 1331 is 0 to
// 1330, so sizes run from 20 to 1350. The first byte is always 0x45 and the random fill starts
// after it.
std::vector<std::string> benchPackets() {
  std::mt19937 rng(1);
  std::vector<std::string> packets;
  for (size_t i = 0; i < kPacketsPerIteration; ++i) {
    std::string p(20 + rng() % (1350 - 20 + 1), '\0');
    p[0] = char(0x45);
    for (size_t j = 1; j < p.size(); ++j) p[j] = char(rng());
    packets.push_back(std::move(p));
  }
  return packets;
}

SOCKET boundSocket() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) throw std::runtime_error("no socket");
  SOCKADDR_IN a = loopback(0);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("no bind");
  // Turns a lost echo into a failed receive after two seconds, where the client would otherwise
  // wait forever.
  DWORD timeoutMs = 2000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
  return s;
}

uint16_t portOf(SOCKET s) {
  SOCKADDR_IN a{};
  int length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// A thread that sends every datagram back where it came from.
class BareEcho {
 public:
  // The socket must exist before the thread that reads it starts. Nothing stops the thread here,
  // so the object has to stay alive as long as the thread does.
  BareEcho() : socket_(boundSocket()) { thread_ = CreateThread(nullptr, 0, &BareEcho::run, this, 0, nullptr); }
  uint16_t port() const { return portOf(socket_); }

 private:
  static DWORD WINAPI run(LPVOID self) {
    static_cast<BareEcho*>(self)->loop();
    return 0;
  }
  void loop() {
    std::vector<char> buffer(65536);
    for (;;) {
      SOCKADDR_IN from{};
      int fromLength = sizeof from;
      int n = recvfrom(socket_, buffer.data(), int(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n < 0) {
        // An idle socket times out every two seconds, for instance during the tunnel benchmark,
        // and the loop simply goes on.
        if (WSAGetLastError() == WSAETIMEDOUT) continue;
        return;
      }
      sendto(socket_, buffer.data(), n, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
  }
  SOCKET socket_;
  HANDLE thread_;
};

// Counts the tunnel packets that come back.
class CountingReceiver final : public kiv::IAccessDataChannelProtocol {
 public:
  // Counts arrivals without looking at their content, so an echo is not matched to the packet that
  // caused it. One notification is enough because only the benchmark's thread waits.
  bool OnRecvPacket(int, const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_one();
    return true;
  }
  // The count is a running total since the receiver was made, so callers add their own starting
  // value. Returns at once if the total is already reached, and false after five seconds without
  // reaching it.
  bool waitAtLeast(uint64_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return count_ >= count; });
  }
  uint64_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t count_ = 0;
};

// Lets the constructor of Setup block until the login has succeeded, running a callback first.
class LoginWaiter final : public kiv::IUdpAccessClientProtocol {
 public:
  // Must be set before the client connects: calling an empty std::function throws.
  std::function<void()> onSuccess;
  void OnNotify(const std::string&, const std::string&) override {}
  // A failed login is not recorded, so it shows only as wait() running out of time.
  void OnLoginFail(int, const std::string&, const std::string&, const std::string&, const std::string&) override {}
  void OnLoginSuccess(const std::string&, const std::vector<std::string>&, const std::string&,
                      const std::string&) override {
    // Runs before done_ is set, so when wait() returns true the data channel has already been
    // asked to start. It also runs outside the lock, which keeps the callback from blocking a
    // waiter.
    onSuccess();
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }
  void OnLogining() override {}
  // done_ stays set, so a login that finishes before this call is not missed. Returns false after
  // fifteen seconds.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(15), [&] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
};

// Everything the benchmarks share; made once and kept for the whole run.
struct Setup {
  // The access server takes the peer and the store, so both are declared, and thus constructed,
  // before it.
  Setup() : access(peer, store), packets(benchPackets()) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    kiv::deviceKeyHolder() = "bench";
    servicepeer::UserAccount user;
    user.uid = kUid;
    user.token = kToken;
    // The account is stored with the same uid and token that the client presents below. Account,
    // sink and attachment are all in place before the peer starts.
    store.putUser(user);
    access.setSink(servicepeer::echoSink(access));
    access.attach();
    peer.start();

    std::string url = "udp://127.0.0.1:" + std::to_string(peer.port());
    UdpAccessClientOptions options;
    // Points at a member of this object, which is never destroyed, so the pointer stays good for
    // the client's lifetime.
    options.mapping = &mapping;
    options.fallbackPort = peer.port();
    client = std::make_shared<UdpAccessClient>();
    client->configure(options);
    auto waiter = std::make_shared<LoginWaiter>();
    // Capturing this is sound because setup() never deletes the object; the receiver is already
    // made by its member initialiser.
    waiter->onSuccess = [this] { client->startDataChannel(receiver); };
    client->start(url, std::string(reinterpret_cast<const char*>(servicepeer::kTestServicePublicKey), 32), waiter);
    client->setServerList({url});
    client->setUser(kToken, kUid);
    client->connect();
    // Without a login no tunnel packet could be measured, so the set-up gives up here rather than
    // let the benchmark fail later.
    if (!waiter->wait()) throw std::runtime_error("the access client did not log in");

    echo = std::make_unique<BareEcho>();
    bareClient = boundSocket();
  }

  servicepeer::ServicePeer peer;
  servicepeer::AccountStore store;
  servicepeer::TunnelAccessServer access;
  kiv::AllotDnsMapping mapping;
  std::shared_ptr<CountingReceiver> receiver = std::make_shared<CountingReceiver>();
  std::shared_ptr<UdpAccessClient> client;
  std::unique_ptr<BareEcho> echo;
  SOCKET bareClient;
  std::vector<std::string> packets;
};

// The first benchmark to call this pays for the login, before its timed loop begins.
Setup& setup() {
  static Setup* s = new Setup();
  return *s;
}

void tunnel_echo(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    // Taken afresh for each iteration, since the receiver's count keeps growing across iterations
    // and repetitions.
    uint64_t base = s.receiver->count();
    for (size_t i = 0; i < s.packets.size(); ++i) {
      // Holds back packet i until at most 63 are unanswered. For i = 64 it waits for base + 1, the
      // first echo; the first 64 packets go out without waiting.
      if (i >= kWindow && !s.receiver->waitAtLeast(base + i - kWindow + 1)) {
        state.SkipWithError("echo lost");
        return;
      }
      s.client->sendTunnelPacket(s.packets[i]);
    }
    // Waits for the last window too, so the iteration's time covers every echo and none is left
    // over to be counted in the next one.
    if (!s.receiver->waitAtLeast(base + s.packets.size())) {
      state.SkipWithError("echo lost");
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * s.packets.size()));
}

void bare_echo(benchmark::State& state) {
  Setup& s = setup();
  SOCKADDR_IN to = loopback(s.echo->port());
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    size_t sent = 0, received = 0;
    while (received < s.packets.size()) {
      // The same limit of 64 unanswered packets as in tunnel_echo, so the two differ in the path
      // taken and not in the load offered.
      while (sent < s.packets.size() && sent - received < kWindow) {
        const std::string& p = s.packets[sent++];
        sendto(s.bareClient, p.data(), int(p.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
      // Two seconds of silence, or an error, ends the benchmark, as packets are not sent again.
      if (recv(s.bareClient, buffer.data(), int(buffer.size()), 0) <= 0) {
        state.SkipWithError("echo lost");
        return;
      }
      ++received;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * s.packets.size()));
}

// Both benchmarks move the same packets per iteration, so the ratio of their rates is the inverse
// ratio of their times. With 0.02 s for the tunnel and 0.01 s bare, the rates are 100000 and
// 200000 packets per second and the ratio is 0.50.
void printRatio(const bench::RatioReporter& reporter) {
  double tunnel = 0, bare = 0;
  if (!reporter.Seconds("tunnel_echo", &tunnel) || !reporter.Seconds("bare_echo", &bare) || tunnel <= 0) {
    std::printf("\ntunnel / bare UDP echo: n/a\n");
    return;
  }
  std::printf("\ntunnel packets per second through the access client to the peer's echo: %.0f\n",
              double(kPacketsPerIteration) / tunnel);
  std::printf("bare UDP echo packets per second: %.0f\n", double(kPacketsPerIteration) / bare);
  std::printf("tunnel / bare UDP echo over loopback (packets per second, median): %.2f\n", bare / tunnel);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Wall-clock time is used because sealing, echoing and opening happen largely outside the
  // benchmark's thread.
  for (auto* b : {benchmark::RegisterBenchmark("tunnel_echo", tunnel_echo),
                  benchmark::RegisterBenchmark("bare_echo", bare_echo)})
    b->UseRealTime()->Repetitions(3)->MinTime(0.5)->Unit(benchmark::kMillisecond);
  bench::RatioReporter reporter(bench::RatioReporter::Clock::kReal, bench::RatioReporter::Key::kFunctionName);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatio(reporter);
  benchmark::Shutdown();
  return 0;
}
