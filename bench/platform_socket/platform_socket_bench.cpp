// The cost of one call through the platform's WinSock, mutex and event emulation, each beside
// the bare Linux calls that do the same work, measured in the same run over loopback with
// 1350-byte datagrams (the tunnel's size):
//
//   reader_loop:  a burst of 64 datagrams (a window in flight) taken as the session's reader takes them: one
//                 receive (WSARecvMsg), then FIONREAD to see whether another waits; the
//                 bare loop is recvfrom and the FIONREAD ioctl. Time per datagram, the
//                 loopback send left out.
//   send_to:      one sendto of 1350 bytes to a loopback port.
//   fionread:     FIONREAD on a socket with nothing waiting.
//   select:       select without waiting on a socket with a datagram waiting (bare: poll).
//   mutex:        WaitForSingleObject and ReleaseMutex on a mutex nobody else wants
//                 (bare: std::mutex).
//   event:        SetEvent, then WaitForSingleObject on the auto-reset event (no bare pair).
//
// The closing lines print the CPU time per call of both and platform / bare, with the goal
// where one is set.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "Loopback.h"
#include "RatioReporter.h"
#include "bare_socket.h"

namespace {

using bench::loopback;

constexpr size_t kDatagram = 1350;
constexpr int kBurst = 64;

// A platform UDP socket bound to a free loopback port, with room for a whole burst.
struct PlatformSocket {
  PlatformSocket() {
    s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const int room = 4 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
    SOCKADDR_IN a = loopback(0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    GUID id = WSAID_WSARECVMSG;
    DWORD returned = 0;
    WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &recvMsg, sizeof recvMsg, &returned, nullptr,
             nullptr);
  }
  ~PlatformSocket() { closesocket(s); }
  SOCKET s = INVALID_SOCKET;
  uint16_t port = 0;
  LPFN_WSARECVMSG recvMsg = nullptr;
};

struct BareSocket {
  BareSocket() : fd(bare_socket::boundSocket()), port(bare_socket::portOf(fd)) {}
  ~BareSocket() { bare_socket::closeSocket(fd); }
  int fd;
  uint16_t port;
};

void countDatagrams(benchmark::State& state, int64_t taken) {
  if (taken != state.iterations() * kBurst) state.SkipWithError("datagrams were lost on loopback");
  state.SetItemsProcessed(taken);
  state.counters["ns/datagram"] = benchmark::Counter(static_cast<double>(taken),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReaderLoopPlatform(benchmark::State& state) {
  PlatformSocket receiver;
  BareSocket sender;
  std::vector<char> buffer(131072);
  alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(DWORD))];
  int64_t taken = 0;
  for (auto _ : state) {
    // Only the reader's calls are timed: the loopback send does the kernel's receive work.
    state.PauseTiming();
    bare_socket::sendBurst(sender.fd, receiver.port, kDatagram, kBurst);
    state.ResumeTiming();
    u_long waiting = 1;
    while (waiting > 0) {
      SOCKADDR_STORAGE from;
      WSABUF data{ULONG(buffer.size()), buffer.data()};
      WSAMSG msg{};
      msg.name = reinterpret_cast<LPSOCKADDR>(&from);
      msg.namelen = sizeof from;
      msg.lpBuffers = &data;
      msg.dwBufferCount = 1;
      msg.Control = WSABUF{ULONG(sizeof control), control};
      DWORD received = 0;
      if (receiver.recvMsg(receiver.s, &msg, &received, nullptr, nullptr) != 0) break;
      ++taken;
      if (ioctlsocket(receiver.s, FIONREAD, &waiting) != 0) break;
    }
  }
  countDatagrams(state, taken);
}

void BM_ReaderLoopBare(benchmark::State& state) {
  BareSocket receiver;
  BareSocket sender;
  std::vector<char> buffer(131072);
  int64_t taken = 0;
  for (auto _ : state) {
    // Only the reader's calls are timed: the loopback send does the kernel's receive work.
    state.PauseTiming();
    bare_socket::sendBurst(sender.fd, receiver.port, kDatagram, kBurst);
    state.ResumeTiming();
    unsigned long waiting = 1;
    while (waiting > 0) {
      if (bare_socket::receiveFrom(receiver.fd, buffer.data(), buffer.size()) < 0) break;
      ++taken;
      waiting = bare_socket::readable(receiver.fd);
    }
  }
  countDatagrams(state, taken);
}

// The sink is emptied now and then, untimed, so that every send is queued, none dropped.
void drainSink(benchmark::State& state, const BareSocket& sink) {
  state.PauseTiming();
  std::vector<char> buffer(kDatagram);
  while (bare_socket::readable(sink.fd) > 0) bare_socket::receiveFrom(sink.fd, buffer.data(), buffer.size());
  state.ResumeTiming();
}

void BM_SendToPlatform(benchmark::State& state) {
  PlatformSocket sender;
  BareSocket sink;
  const SOCKADDR_IN to = loopback(sink.port);
  std::vector<char> payload(kDatagram, 0x5a);
  int sent = 0;
  for (auto _ : state) {
    if (sendto(sender.s, payload.data(), int(payload.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        int(kDatagram)) {
      state.SkipWithError("sendto failed");
      break;
    }
    if (++sent % 32 == 0) drainSink(state, sink);
  }
}

void BM_SendToBare(benchmark::State& state) {
  BareSocket sender;
  BareSocket sink;
  int sent = 0;
  for (auto _ : state) {
    if (bare_socket::sendBurst(sender.fd, sink.port, kDatagram, 1) != 1) {
      state.SkipWithError("send failed");
      break;
    }
    if (++sent % 32 == 0) drainSink(state, sink);
  }
}

void BM_FionreadPlatform(benchmark::State& state) {
  PlatformSocket s;
  for (auto _ : state) {
    u_long waiting = 1;
    ioctlsocket(s.s, FIONREAD, &waiting);
    benchmark::DoNotOptimize(waiting);
  }
}

void BM_FionreadBare(benchmark::State& state) {
  BareSocket s;
  for (auto _ : state) benchmark::DoNotOptimize(bare_socket::readable(s.fd));
}

void BM_SelectPlatform(benchmark::State& state) {
  PlatformSocket s;
  BareSocket sender;
  bare_socket::sendBurst(sender.fd, s.port, kDatagram, 1);
  const timeval now{0, 0};
  for (auto _ : state) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s.s, &readable);
    if (select(0, &readable, nullptr, nullptr, &now) != 1) {
      state.SkipWithError("the waiting datagram was not seen");
      break;
    }
  }
}

void BM_SelectBare(benchmark::State& state) {
  BareSocket s;
  BareSocket sender;
  bare_socket::sendBurst(sender.fd, s.port, kDatagram, 1);
  for (auto _ : state) {
    if (!bare_socket::pollReadable(s.fd)) {
      state.SkipWithError("the waiting datagram was not seen");
      break;
    }
  }
}

void BM_MutexPlatform(benchmark::State& state) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  for (auto _ : state) {
    WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  }
  CloseHandle(m);
}

void BM_MutexBare(benchmark::State& state) {
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    benchmark::ClobberMemory();
    m.unlock();
  }
}

void BM_EventPlatform(benchmark::State& state) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  for (auto _ : state) {
    SetEvent(e);
    if (WaitForSingleObject(e, INFINITE) != WAIT_OBJECT_0) {
      state.SkipWithError("the wait failed");
      break;
    }
  }
  CloseHandle(e);
}

BENCHMARK(BM_ReaderLoopPlatform);
BENCHMARK(BM_ReaderLoopBare);
BENCHMARK(BM_SendToPlatform);
BENCHMARK(BM_SendToBare);
BENCHMARK(BM_FionreadPlatform);
BENCHMARK(BM_FionreadBare);
BENCHMARK(BM_SelectPlatform);
BENCHMARK(BM_SelectBare);
BENCHMARK(BM_MutexPlatform);
BENCHMARK(BM_MutexBare);
BENCHMARK(BM_EventPlatform);

struct Pair {
  const char* label;
  const char* platform;
  const char* bare;  // nullptr: no bare pair
  int callsPerIteration;
  double goal;  // the most platform / bare may be (0: none)
};

void printRatios(const bench::RatioReporter& reporter) {
  const Pair pairs[] = {
      {"reader loop, per datagram", "BM_ReaderLoopPlatform", "BM_ReaderLoopBare", kBurst, 0.15},
      {"sendto", "BM_SendToPlatform", "BM_SendToBare", 1, 1.1},
      {"FIONREAD, nothing waiting", "BM_FionreadPlatform", "BM_FionreadBare", 1, 1.2},
      {"select, a datagram waiting", "BM_SelectPlatform", "BM_SelectBare", 1, 1.2},
      {"mutex wait and release", "BM_MutexPlatform", "BM_MutexBare", 1, 0},
      {"event set and wait", "BM_EventPlatform", nullptr, 1, 0},
  };
  std::printf("\nCPU time per call, platform beside bare (lower is better):\n");
  for (const Pair& p : pairs) {
    double platform = 0;
    double bare = 0;
    if (!reporter.Seconds(p.platform, &platform) || (p.bare && !reporter.Seconds(p.bare, &bare))) {
      std::printf("  %-28s not measured\n", p.label);
      continue;
    }
    std::printf("  %-28s %8.0f ns", p.label, platform * 1e9 / p.callsPerIteration);
    if (p.bare) {
      const double ratio = platform / bare;
      std::printf("  bare %8.0f ns  ratio %5.2f", bare * 1e9 / p.callsPerIteration, ratio);
      if (p.goal > 0) std::printf("  (goal <= %.2f%s)", p.goal, ratio <= p.goal ? "" : ", above goal");
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  WSADATA winsock{};
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
    std::printf("platform_socket_bench: WSAStartup failed\n");
    return 1;
  }
  bench::RatioReporter reporter(bench::RatioReporter::Clock::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  WSACleanup();
  return 0;
}
