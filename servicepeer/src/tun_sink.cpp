#include "servicepeer/tun_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "frame_coalescer.h"
#include "segment_splitter.h"

namespace servicepeer {

namespace {

constexpr size_t kMaxPacket = 65535;
// Packets read from the device before they are sent on.
constexpr size_t kReadBatch = 64;
constexpr size_t kHeader = sizeof(tap_offload::virtio_header);
// Pieces of one joined write that go to the device as they lie; more are gathered first.
constexpr size_t kWritePieces = 64;

bool ipv4(const std::string& packet) {
  return packet.size() >= 20 && (static_cast<uint8_t>(packet[0]) >> 4) == 4;
}

uint32_t addressAt(const std::string& packet, size_t offset) {
  uint32_t address;
  std::memcpy(&address, packet.data() + offset, sizeof address);
  return address;
}

}  // namespace

std::string& TunSink::PacketBuffers::append() {
  if (count == packets.size()) packets.emplace_back();
  return packets[count++];
}

TunSink::TunSink() = default;

TunSink::~TunSink() {
  stop();
  if (fd_ >= 0) close(fd_);
}

void TunSink::open(const std::string& deviceName, bool offloads) {
  if (deviceName.empty() || deviceName.size() >= IFNAMSIZ) throw std::invalid_argument("bad TUN device name");
  const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open /dev/net/tun");
  auto fail = [&](const std::string& what) {
    const int error = errno;
    close(fd);
    throw std::system_error(error, std::generic_category(), what + " " + deviceName);
  };
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI | (offloads ? IFF_VNET_HDR : 0);
  std::strncpy(request.ifr_name, deviceName.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &request) != 0) fail("attach to TUN device");
  bool withOffloads = false;
  if (offloads) {
    const int header = static_cast<int>(kHeader);
    withOffloads = ioctl(fd, TUNSETVNETHDRSZ, &header) == 0 &&
                   ioctl(fd, TUNSETOFFLOAD, TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO_ECN) == 0;
    // Refused: the device goes on without the header, one packet per read and write.
    if (!withOffloads) {
      request.ifr_flags = IFF_TUN | IFF_NO_PI;
      if (ioctl(fd, TUNSETIFF, &request) != 0) fail("attach to TUN device");
    }
  }
  if (!withOffloads && ioctl(fd, TUNSETOFFLOAD, 0u) != 0 && errno != EINVAL) fail("clear offloads of TUN device");
  // The reader takes packets until the device has none ready; writes never wait on a TUN device.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) fail("make non-blocking TUN device");
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  offloads_ = withOffloads;
}

void TunSink::attach(TunnelAccessServer& server) { server.setSink(sinkFor(server)); }

TunnelSink TunSink::sinkFor(TunnelAccessServer& server) {
  TunnelAccessServer* target = &server;
  return [this, target](uint64_t sessionId, const std::string& packet) { fromClient(target, sessionId, packet); };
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
    // With offloads the writer takes what gathered while it wrote (or before it started),
    // and joins what it can.
    if (offloads_) {
      toWrite_.append().assign(packet);
      if (toWrite_.count == 1) writable_.notify_one();
      return;
    }
  }
  const ssize_t n = write(fd_, packet.data(), packet.size());
  std::lock_guard<std::mutex> g(lock_);
  ++counters_.deviceWrites;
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
  if (offloads_) {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = false;
    writer_ = std::thread([this] { writeLoop(); });
  }
}

void TunSink::stop() {
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> g(lock_);
      stopping_ = true;
    }
    writable_.notify_one();
    writer_.join();
  }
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
  std::string frame(kMaxPacket, '\0');
  PacketBuffers taken;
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
    taken.count = 0;
    uint64_t reads = 0;
    for (; taken.count < kReadBatch; ++reads) {
      const ssize_t n = read(fd_, &buffer[0], buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        deviceGone = errno != EAGAIN;
        break;
      }
      takeRead(reinterpret_cast<uint8_t*>(&buffer[0]), static_cast<size_t>(n), frame, taken);
    }
    {
      std::lock_guard<std::mutex> g(lock_);
      counters_.deviceReads += reads;
    }
    sendToClients(taken);
    if (deviceGone) return;
  }
}

void TunSink::takeRead(uint8_t* data, size_t length, std::string& frame, PacketBuffers& taken) {
  if (!offloads_) {
    taken.append().assign(reinterpret_cast<const char*>(data), length);
    return;
  }
  if (length < kHeader) return;
  tap_offload::virtio_header header;
  std::memcpy(&header, data, kHeader);
  tap_offload::SegmentSplitter splitter;
  // A packet that cannot be split (the kernel sends none) goes on as it came.
  splitter.load(header, data + kHeader, length - kHeader);
  while (!splitter.empty()) {
    const size_t n = splitter.take(reinterpret_cast<uint8_t*>(&frame[0]), frame.size());
    taken.append().assign(frame.data(), n);
  }
}

void TunSink::writeLoop() {
  // Swapped with toWrite_ each round, so that the two keep their packets' buffers.
  PacketBuffers batch;
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    writable_.wait(g, [this] { return stopping_ || toWrite_.count != 0; });
    if (toWrite_.count == 0) return;
    batch.count = 0;
    std::swap(batch, toWrite_);
    g.unlock();
    const size_t written = writeJoined(batch);
    g.lock();
    counters_.toDevice += written;
    counters_.dropped += batch.count - written;
  }
}

size_t TunSink::writeJoined(const PacketBuffers& batch) {
  std::vector<tap_offload::frame_view> frames;
  frames.reserve(batch.count);
  for (size_t i = 0; i < batch.count; ++i)
    frames.push_back({reinterpret_cast<const uint8_t*>(batch.packets[i].data()), batch.packets[i].size()});
  std::vector<tap_offload::device_write> writes;
  tap_offload::FrameCoalescer().coalesce(frames, &writes);
  size_t written = 0;
  uint64_t calls = 0;
  std::vector<uint8_t> gathered;
  std::vector<iovec> pieces;
  for (const tap_offload::device_write& w : writes) {
    pieces.assign({iovec{const_cast<tap_offload::virtio_header*>(&w.header), kHeader},
                   iovec{const_cast<uint8_t*>(w.head.data), w.head.length}});
    for (const tap_offload::frame_view& p : w.payloads) pieces.push_back({const_cast<uint8_t*>(p.data), p.length});
    if (pieces.size() > kWritePieces) {
      gathered.clear();
      for (size_t i = 1; i < pieces.size(); ++i) {
        const uint8_t* at = static_cast<const uint8_t*>(pieces[i].iov_base);
        gathered.insert(gathered.end(), at, at + pieces[i].iov_len);
      }
      pieces.resize(2);
      pieces[1] = {gathered.data(), gathered.size()};
    }
    ssize_t n;
    do {
      n = writev(fd_, pieces.data(), static_cast<int>(pieces.size()));
    } while (n < 0 && errno == EINTR);
    ++calls;
    if (n >= 0) {
      written += w.frames;
      continue;
    }
    if (w.frames == 1) continue;
    // The kernel refused the joined segment: split it again and write its packets one by one,
    // each behind a header that asks for nothing.
    std::vector<uint8_t> joined(gathered.empty() ? std::vector<uint8_t>() : gathered);
    if (joined.empty())
      for (size_t i = 1; i < pieces.size(); ++i) {
        const uint8_t* at = static_cast<const uint8_t*>(pieces[i].iov_base);
        joined.insert(joined.end(), at, at + pieces[i].iov_len);
      }
    tap_offload::SegmentSplitter splitter;
    splitter.load(w.header, joined.data(), joined.size());
    std::vector<uint8_t> single(kHeader + kMaxPacket, 0);
    while (!splitter.empty()) {
      const size_t length = splitter.take(single.data() + kHeader, kMaxPacket);
      ++calls;
      if (write(fd_, single.data(), kHeader + length) >= 0) ++written;
    }
  }
  std::lock_guard<std::mutex> g(lock_);
  counters_.deviceWrites += calls;
  return written;
}

void TunSink::sendToClients(PacketBuffers& batch) {
  std::vector<std::string>& packets = batch.packets;
  const size_t count = batch.count;
  std::vector<Route> routes(count, Route{nullptr, 0});
  {
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < count; ++i) {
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
  for (size_t i = 0; i < count;) {
    if (routes[i].server == nullptr) {
      ++i;
      continue;
    }
    const Route route = routes[i];
    const size_t first = i;
    run.clear();
    // Lent to the run and given back after, so that the batch keeps its buffers.
    for (; i < count && routes[i].server == route.server && routes[i].sessionId == route.sessionId; ++i)
      run.emplace_back().swap(packets[i]);
    const size_t done = route.server->sendTunnelPackets(route.sessionId, run);
    for (size_t k = 0; k < run.size(); ++k) packets[first + k].swap(run[k]);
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
