/*
 * Runs shell commands, builds and sends UDP traffic, and turns packet counters into rates.
 * enter_private_namespace comes first, since commands and threads started afterwards inherit the
 * namespace it makes. Both rate functions wait out the warm-up, then sample a counter at each end
 * of the window: per_second reads the caller's atomic, delivered_per_second the kernel's count for
 * a device.
 */
#include "bench_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench_net {
namespace {

constexpr double WARM_UP_SECONDS = 0.2;
constexpr size_t DATAGRAM_PAYLOAD = 64;
constexpr int PRODUCER_THREADS = 3;
constexpr int PRODUCER_BATCH = 32;

// Adds the ten big-endian words of a 20-byte header, folds the carries back in and inverts: a sum
// of 0x1A2B3 folds to 0xA2B4 and gives 0x5D4B.
uint16_t ip_checksum(const uint8_t* p) {
  uint32_t sum = 0;
  for (int i = 0; i < 20; i += 2) sum += (p[i] << 8) | p[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

bool run(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  char chunk[256];
  size_t n;
  std::string text;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) text.append(chunk, n);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  // A command ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string enter_private_namespace() {
  if (geteuid() != 0) return "the bench needs root for its network namespace and TUN devices";
  if (access("/dev/net/tun", R_OK | W_OK) != 0) return "this machine has no /dev/net/tun";
  // Moves only the calling thread, so threads that already run stay in the host's network.
  if (unshare(CLONE_NEWNET) != 0) return std::string("cannot make a network namespace: ") + strerror(errno);
  std::string output;
  // Loopback starts down in a new namespace.
  if (!run("ip link set lo up", &output)) return "the ip tool (iproute2) is missing: " + output;
  return std::string();
}

std::string udp_packet(const char* source, const char* destination, uint16_t port, size_t payload) {
  // 20 bytes of IP header and 8 of UDP header precede the payload.
  std::string p(28 + payload, 'x');
  auto* b = reinterpret_cast<uint8_t*>(&p[0]);
  memset(b, 0, 28);
  b[0] = 0x45;
  // Total length, high byte first: a payload of 64 makes 92, stored as 0x00 0x5C. The field cannot
  // hold more than 65535.
  b[2] = static_cast<uint8_t>(p.size() >> 8);
  b[3] = static_cast<uint8_t>(p.size());
  b[8] = 64;
  b[9] = 17;
  // inet_addr already returns network byte order, so the bytes are copied unswapped.
  const uint32_t s = inet_addr(source);
  const uint32_t d = inet_addr(destination);
  memcpy(b + 12, &s, 4);
  memcpy(b + 16, &d, 4);
  // Has to follow the other IP header fields, while bytes 10 and 11 are still zero.
  const uint16_t sum = ip_checksum(b);
  b[10] = static_cast<uint8_t>(sum >> 8);
  b[11] = static_cast<uint8_t>(sum);
  b[20] = 0x9c;
  b[21] = 0x40;
  b[22] = static_cast<uint8_t>(port >> 8);
  b[23] = static_cast<uint8_t>(port);
  // The UDP length covers its own header: 72 for a payload of 64.
  b[24] = static_cast<uint8_t>((8 + payload) >> 8);
  b[25] = static_cast<uint8_t>(8 + payload);
  return p;
}

// The caller owns the descriptor and closes it; -1 means the address could not be bound.
int bound_receiver(const char* address, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = inet_addr(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

Producer::Producer(const char* address, uint16_t port) {
  sockaddr_in far{};
  far.sin_family = AF_INET;
  far.sin_port = htons(port);
  far.sin_addr.s_addr = inet_addr(address);
  for (int i = 0; i < PRODUCER_THREADS; ++i) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connecting fixes the destination once, so the messages below carry no address.
    connect(fd, reinterpret_cast<sockaddr*>(&far), sizeof(far));
    threads_.emplace_back([this, fd] {
      char payload[DATAGRAM_PAYLOAD];
      memset(payload, 'p', sizeof(payload));
      iovec io[PRODUCER_BATCH];
      mmsghdr messages[PRODUCER_BATCH];
      memset(messages, 0, sizeof(messages));
      for (int m = 0; m < PRODUCER_BATCH; ++m) {
        // All messages of a batch share one payload buffer, which sending only reads.
        io[m] = iovec{payload, sizeof(payload)};
        messages[m].msg_hdr.msg_iov = &io[m];
        messages[m].msg_hdr.msg_iovlen = 1;
      }
      while (running_.load(std::memory_order_relaxed)) {
        // Returns rather than blocks when the socket's buffer is full, so the thread keeps seeing
        // running_. The result is ignored because unsent datagrams are not counted here.
        sendmmsg(fd, messages, PRODUCER_BATCH, MSG_DONTWAIT);
      }
      close(fd);
    });
  }
}

Producer::~Producer() {
  // Cleared before the joins, which would otherwise never return.
  running_ = false;
  for (std::thread& t : threads_) t.join();
}

double per_second(double seconds, const std::atomic<uint64_t>& count) {
  using clock = std::chrono::steady_clock;
  std::this_thread::sleep_for(std::chrono::duration<double>(WARM_UP_SECONDS));
  const uint64_t start_count = count.load();
  const auto start = clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const uint64_t end_count = count.load();
  // Divides by the measured time, as a sleep may overrun: 1,000,000 packets in 2.5 s give 400,000
  // even if 2 s were asked for.
  const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
  return static_cast<double>(end_count - start_count) / elapsed;
}

namespace {

// From /proc/net/dev, which shows the reading thread's namespace (sysfs shows the one it was
// mounted in).
uint64_t received_packets(const char* name) {
  std::FILE* f = std::fopen("/proc/net/dev", "r");
  if (f == nullptr) return 0;
  char line[512];
  unsigned long long packets = 0;
  // The colon makes the match exact: "tun1:" does not match a line for tun10.
  const std::string wanted = std::string(name) + ":";
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const char* p = line;
    while (*p == ' ') ++p;
    if (std::strncmp(p, wanted.c_str(), wanted.size()) != 0) continue;
    unsigned long long bytes = 0;
    // The first two numbers after the name are received bytes and packets. For a TUN device,
    // received means written by the process that holds its descriptor.
    if (std::sscanf(p + wanted.size(), "%llu %llu", &bytes, &packets) != 2) packets = 0;
    break;
  }
  std::fclose(f);
  return packets;
}

}  // namespace

double delivered_per_second(double seconds, const char* name) {
  using clock = std::chrono::steady_clock;
  std::this_thread::sleep_for(std::chrono::duration<double>(WARM_UP_SECONDS));
  // Each count is taken just before its clock reading, so the time spent reading /proc shifts both
  // ends alike.
  const uint64_t start_count = received_packets(name);
  const auto start = clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const uint64_t end_count = received_packets(name);
  const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
  return static_cast<double>(end_count - start_count) / elapsed;
}

}  // namespace bench_net
