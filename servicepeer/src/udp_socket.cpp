#include "udp_socket.h"

#include <arpa/inet.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace servicepeer {

namespace {

constexpr size_t kMaxDatagram = 65536;
// Datagrams handed to the system per call when sending a batch.
constexpr size_t kSendBatch = 64;
// Requests of hundreds of fragments arrive in one burst; a small buffer
// would turn the burst into loss that the test did not ask for.
constexpr int kSocketBuffer = 8 * 1024 * 1024;
// Limits of one segmented send: the kernel's segment count, and one UDP datagram's length.
constexpr size_t kMostSegments = 64;
constexpr size_t kMostSegmentedBytes = 65507;

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void enlargeBuffer(int fd, int option, int forceOption) {
  int size = kSocketBuffer;
  // The forcing option passes the system limit when we run as root.
  if (setsockopt(fd, SOL_SOCKET, forceOption, &size, sizeof size) != 0)
    setsockopt(fd, SOL_SOCKET, option, &size, sizeof size);
}

}  // namespace

UdpSocket::~UdpSocket() { close(); }

void UdpSocket::open(const std::string& address, uint16_t port) {
  close();
  sockaddr_in bindAddress{};
  bindAddress.sin_family = AF_INET;
  bindAddress.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &bindAddress.sin_addr) != 1)
    throw std::invalid_argument("not a dotted IPv4 address: " + address);

  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) throwErrno("socket");
  enlargeBuffer(fd_, SO_RCVBUF, SO_RCVBUFFORCE);
  enlargeBuffer(fd_, SO_SNDBUF, SO_SNDBUFFORCE);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&bindAddress), sizeof bindAddress) != 0) {
    int error = errno;
    close();
    throw std::system_error(error, std::generic_category(), "bind " + address + ":" + std::to_string(port));
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    int error = errno;
    close();
    throw std::system_error(error, std::generic_category(), "getsockname");
  }
  port_ = ntohs(bound.sin_port);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    int error = errno;
    close();
    throw std::system_error(error, std::generic_category(), "eventfd");
  }
  buffer_.resize(kMaxDatagram);
  joinedNext_ = joinedLength_ = 0;
  const int on = 1;
  // Without it (an old kernel) every datagram simply arrives alone.
  (void)setsockopt(fd_, SOL_UDP, UDP_GRO, &on, sizeof on);
  segmenting_ = true;
}

void UdpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  fd_ = -1;
  wakeFd_ = -1;
}

bool UdpSocket::wait(int timeoutMs) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  // Datagrams of a joined one still to hand out are ready at once.
  int n = ::poll(fds, 2, joinedNext_ < joinedLength_ || timeoutMs < 0 ? 0 : timeoutMs);
  if (joinedNext_ < joinedLength_) return true;
  if (n <= 0) return false;
  if (fds[1].revents & POLLIN) {
    uint64_t count;
    while (::read(wakeFd_, &count, sizeof count) > 0) {
    }
  }
  return (fds[0].revents & POLLIN) != 0;
}

void UdpSocket::wake() {
  uint64_t one = 1;
  // A full counter already means "wake up"; nothing is lost when this fails.
  (void)!::write(wakeFd_, &one, sizeof one);
}

bool UdpSocket::receive(std::string& bytes, sockaddr_in& from) {
  if (joinedNext_ < joinedLength_) {
    const size_t length = std::min(joinedSize_, joinedLength_ - joinedNext_);
    bytes.assign(buffer_.data() + joinedNext_, length);
    from = joinedFrom_;
    joinedNext_ += length;
    return true;
  }
  iovec part{&buffer_[0], buffer_.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_iov = &part;
  msg.msg_iovlen = 1;
  for (;;) {
    msg.msg_namelen = sizeof from;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_, &msg, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_t size = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      int value;
      if (c->cmsg_level != SOL_UDP || c->cmsg_type != UDP_GRO) continue;
      std::memcpy(&value, CMSG_DATA(c), sizeof value);
      size = value > 0 ? size_t(value) : 0;
    }
    if (size == 0 || size >= size_t(n)) {
      bytes.assign(buffer_.data(), size_t(n));
      return true;
    }
    // Joined: the first datagram now, the others on the next calls.
    ++joinedReceives_;
    joinedFrom_ = from;
    joinedSize_ = size;
    joinedLength_ = size_t(n);
    joinedNext_ = size;
    bytes.assign(buffer_.data(), size);
    return true;
  }
}

bool UdpSocket::sendTo(const std::string& bytes, const sockaddr_in& to) {
  for (;;) {
    ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n >= 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // The socket is non-blocking for the reader; a full send buffer only
      // needs a moment to drain.
      pollfd out{fd_, POLLOUT, 0};
      if (::poll(&out, 1, 100) > 0) continue;
    }
    return false;
  }
}

bool UdpSocket::sendSegmented(const OutDatagram* datagrams, size_t count) {
  iovec parts[kMostSegments];
  for (size_t i = 0; i < count; ++i) parts[i] = {const_cast<char*>(datagrams[i].bytes->data()), datagrams[i].bytes->size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
  msghdr msg{};
  msg.msg_name = const_cast<sockaddr_in*>(datagrams[0].to);
  msg.msg_namelen = sizeof(sockaddr_in);
  msg.msg_iov = parts;
  msg.msg_iovlen = count;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_UDP;
  c->cmsg_type = UDP_SEGMENT;
  c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
  const uint16_t size = uint16_t(datagrams[0].bytes->size());
  std::memcpy(CMSG_DATA(c), &size, sizeof size);
  for (;;) {
    if (::sendmsg(fd_, &msg, 0) >= 0) {
      ++segmentedSends_;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd out{fd_, POLLOUT, 0};
      if (::poll(&out, 1, 100) > 0) continue;
    }
    // EIO: the route's device cannot segment, nor will it later.
    if (errno == EIO || errno == ENOPROTOOPT) segmenting_ = false;
    return false;
  }
}

// The end of the run of equal-sized datagrams to one address that starts at `first` (a
// shorter one may close it), within one segmented send's limits.
size_t UdpSocket::runEnd(const OutDatagram* datagrams, size_t first, size_t count) {
  const size_t size = datagrams[first].bytes->size();
  const size_t most = std::min(kMostSegments, size ? kMostSegmentedBytes / size : 1);
  size_t end = first + 1;
  auto joins = [&](size_t i) { return end - first < most && sameAddress(*datagrams[i].to, *datagrams[first].to); };
  while (end < count && joins(end) && datagrams[end].bytes->size() == size) ++end;
  if (end < count && joins(end) && datagrams[end].bytes->size() < size && !datagrams[end].bytes->empty()) ++end;
  return end;
}

void UdpSocket::sendEach(const OutDatagram* datagrams, size_t first, size_t end,
                         const std::function<void(size_t)>& refused) {
  mmsghdr messages[kSendBatch];
  iovec parts[kSendBatch];
  size_t done = first;
  while (done < end) {
    size_t n = std::min(end - done, kSendBatch);
    for (size_t i = 0; i < n; ++i) {
      const OutDatagram& d = datagrams[done + i];
      parts[i].iov_base = const_cast<char*>(d.bytes->data());
      parts[i].iov_len = d.bytes->size();
      messages[i] = mmsghdr{};
      messages[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(d.to);
      messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    int sent = ::sendmmsg(fd_, messages, unsigned(n), 0);
    if (sent > 0) {
      done += size_t(sent);
      continue;
    }
    // The first one failed: sendTo waits out a full buffer and retries an
    // interrupted call; what it still cannot send is refused.
    if (!sendTo(*datagrams[done].bytes, *datagrams[done].to)) refused(done);
    ++done;
  }
}

void UdpSocket::sendBatch(const OutDatagram* datagrams, size_t count, const std::function<void(size_t)>& refused) {
  // Datagrams that belong to no run gather and go together before the next run.
  size_t single = 0;
  size_t at = 0;
  while (at < count) {
    const size_t end = segmenting_ ? runEnd(datagrams, at, count) : at + 1;
    if (end - at < 2) {
      at = end;
      continue;
    }
    sendEach(datagrams, single, at, refused);
    if (!sendSegmented(datagrams + at, end - at)) sendEach(datagrams, at, end, refused);
    single = at = end;
  }
  sendEach(datagrams, single, count, refused);
}

std::string addressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace servicepeer
