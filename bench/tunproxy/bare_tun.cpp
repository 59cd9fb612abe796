/*
 * Measures how many packets per second one thread moves through a TUN device with one system call
 * per packet. set_up leaves the attached descriptor in `device`, which both rate functions use and
 * tear_down closes, so set_up has to succeed before a rate is taken. Reads are counted by the
 * worker thread, writes from the device's own statistics.
 */
#include "bare_tun.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "bench_net.h"

namespace bare_tun {
namespace {

constexpr char NAME[] = "tunB";
constexpr char LOCAL[] = "10.9.0.1";
constexpr char PEER[] = "10.9.0.2";
constexpr uint16_t PORT = 5000;
// Bounds how long an idle reader takes to notice that running was cleared.
constexpr int POLL_MS = 50;

int device = -1;

}  // namespace

std::string set_up() {
  std::string output;
  if (!bench_net::run(std::string("ip tuntap add dev ") + NAME + " mode tun && ip link set dev " + NAME + " txqueuelen 10000", &output)) return output;
  // Non-blocking, so that an empty queue gives EAGAIN and the reader gets back to its stop flag.
  device = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ifreq request{};
  snprintf(request.ifr_name, IFNAMSIZ, "%s", NAME);
  // Without the packet information prefix, each read or write starts at the IP header, as
  // udp_packet builds it.
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  if (device < 0 || ioctl(device, TUNSETIFF, &request) < 0) return "cannot attach to the bare TUN device";
  if (!bench_net::run(std::string("ip addr add ") + LOCAL + " peer " + PEER + " dev " + NAME + " && ip link set " +
                          NAME + " up",
                      &output)) {
    return output;
  }
  return std::string();
}

double read_rate(double seconds) {
  std::atomic<uint64_t> count{0};
  std::atomic<bool> running{true};
  std::thread reader([&] {
    // Reads while packets are queued and waits only when none is: one call per packet.
    char buffer[65535];
    pollfd fd{device, POLLIN, 0};
    while (running.load(std::memory_order_relaxed)) {
      if (read(device, buffer, sizeof(buffer)) > 0) {
        count.fetch_add(1, std::memory_order_relaxed);
      } else if (errno == EAGAIN) {
        poll(&fd, 1, POLL_MS);
      }
    }
  });
  double rate;
  {
    bench_net::Producer producer(PEER, 9);
    rate = bench_net::per_second(seconds, count);
  }
  running = false;
  reader.join();
  return rate;
}

double write_rate(double seconds) {
  // Never read: it holds the port open, so the stack does not answer the packets with ICMP port
  // unreachable.
  const int receiver = bench_net::bound_receiver(LOCAL, PORT);
  const std::string packet = bench_net::udp_packet(PEER, LOCAL, PORT, 64);
  std::atomic<bool> running{true};
  std::thread writer([&] {
    // A refused write shows as a packet not delivered.
    while (running.load(std::memory_order_relaxed)) {
      if (write(device, packet.data(), packet.size()) < 0) continue;
    }
  });
  const double rate = bench_net::delivered_per_second(seconds, NAME);
  running = false;
  writer.join();
  close(receiver);
  return rate;
}

void tear_down() {
  if (device >= 0) close(device);
  device = -1;
  // A device made by ip tuntap outlives its descriptor, so it is deleted by name.
  bench_net::run(std::string("ip link del ") + NAME);
}

}  // namespace bare_tun
