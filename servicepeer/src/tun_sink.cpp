#include "servicepeer/tun_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace servicepeer {

namespace {

constexpr size_t kMaxPacket = 65535;

bool ipv4(const std::string& packet) {
  return packet.size() >= 20 && (static_cast<uint8_t>(packet[0]) >> 4) == 4;
}

uint32_t addressAt(const std::string& packet, size_t offset) {
  uint32_t address;
  std::memcpy(&address, packet.data() + offset, sizeof address);
  return address;
}

}  // namespace

TunSink::TunSink() = default;

TunSink::~TunSink() {
  stop();
  if (fd_ >= 0) close(fd_);
}

void TunSink::open(const std::string& deviceName) {
  if (deviceName.empty() || deviceName.size() >= IFNAMSIZ) throw std::invalid_argument("bad TUN device name");
  const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open /dev/net/tun");
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(request.ifr_name, deviceName.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &request) != 0) {
    const int error = errno;
    close(fd);
    throw std::system_error(error, std::generic_category(), "attach to TUN device " + deviceName);
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

void TunSink::attach(TunnelAccessServer& server) {
  TunnelAccessServer* target = &server;
  server.setSink([this, target](uint64_t sessionId, const std::string& packet) {
    fromClient(target, sessionId, packet);
  });
}

// Runs on the peer's service thread: the write is one system call and never waits long.
void TunSink::fromClient(TunnelAccessServer* server, uint64_t sessionId, const std::string& packet) {
  if (!ipv4(packet) || fd_ < 0) {
    std::lock_guard<std::mutex> g(lock_);
    ++counters_.dropped;
    return;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    routes_[addressAt(packet, 12)] = Route{server, sessionId};
  }
  const ssize_t n = write(fd_, packet.data(), packet.size());
  std::lock_guard<std::mutex> g(lock_);
  if (n == static_cast<ssize_t>(packet.size()))
    ++counters_.toDevice;
  else
    ++counters_.dropped;
}

void TunSink::start() {
  if (fd_ < 0) throw std::logic_error("TunSink::start before open");
  if (reader_.joinable()) return;
  wake_ = eventfd(0, EFD_CLOEXEC);
  if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  reader_ = std::thread([this] { readLoop(); });
}

void TunSink::stop() {
  if (!reader_.joinable()) return;
  const uint64_t one = 1;
  if (write(wake_, &one, sizeof one) != sizeof one) {
    // The reader also ends when the device goes away; the join below still waits for it.
  }
  reader_.join();
  close(wake_);
  wake_ = -1;
}

void TunSink::readLoop() {
  std::string packet(kMaxPacket, '\0');
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    const ssize_t n = read(fd_, &packet[0], packet.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    const std::string received = packet.substr(0, static_cast<size_t>(n));
    if (!ipv4(received)) {
      std::lock_guard<std::mutex> g(lock_);
      ++counters_.dropped;
      continue;
    }
    Route route{nullptr, 0};
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = routes_.find(addressAt(received, 16));
      if (it == routes_.end()) {
        ++counters_.unroutable;
        continue;
      }
      route = it->second;
    }
    const bool sent = route.server->sendTunnelPacket(route.sessionId, received);
    std::lock_guard<std::mutex> g(lock_);
    if (sent)
      ++counters_.fromDevice;
    else
      ++counters_.dropped;
  }
}

TunSinkCounters TunSink::counters() const {
  std::lock_guard<std::mutex> g(lock_);
  return counters_;
}

}  // namespace servicepeer
