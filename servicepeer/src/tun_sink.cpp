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
// Packets read from the device before they are sent on.
constexpr size_t kReadBatch = 64;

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
  // The reader takes packets until the device has none ready; writes never wait on a TUN device.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    throw std::system_error(error, std::generic_category(), "make TUN device " + deviceName + " non-blocking");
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
  std::string buffer(kMaxPacket, '\0');
  std::vector<std::string> taken;
  taken.reserve(kReadBatch);
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    // What the device has ready goes out together: one lock and one send for the lot.
    bool deviceGone = false;
    taken.clear();
    while (taken.size() < kReadBatch) {
      const ssize_t n = read(fd_, &buffer[0], buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        deviceGone = errno != EAGAIN;
        break;
      }
      taken.emplace_back(buffer.data(), static_cast<size_t>(n));
    }
    sendToClients(taken);
    if (deviceGone) return;
  }
}

void TunSink::sendToClients(std::vector<std::string>& packets) {
  std::vector<Route> routes(packets.size(), Route{nullptr, 0});
  {
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < packets.size(); ++i) {
      if (!ipv4(packets[i])) {
        ++counters_.dropped;
        continue;
      }
      auto it = routes_.find(addressAt(packets[i], 16));
      if (it == routes_.end()) {
        ++counters_.unroutable;
        continue;
      }
      routes[i] = it->second;
    }
  }
  // Runs of packets for one session, in the order they were read.
  uint64_t sent = 0;
  uint64_t refused = 0;
  std::vector<std::string> run;
  for (size_t i = 0; i < packets.size();) {
    if (routes[i].server == nullptr) {
      ++i;
      continue;
    }
    const Route route = routes[i];
    run.clear();
    for (; i < packets.size() && routes[i].server == route.server && routes[i].sessionId == route.sessionId; ++i)
      run.push_back(std::move(packets[i]));
    const size_t done = route.server->sendTunnelPackets(route.sessionId, run);
    sent += done;
    refused += run.size() - done;
  }
  std::lock_guard<std::mutex> g(lock_);
  counters_.fromDevice += sent;
  counters_.dropped += refused;
}

TunSinkCounters TunSink::counters() const {
  std::lock_guard<std::mutex> g(lock_);
  return counters_;
}

}  // namespace servicepeer
