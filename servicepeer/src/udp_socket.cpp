#include "udp_socket.h"

#include <arpa/inet.h>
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
}

void UdpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  fd_ = -1;
  wakeFd_ = -1;
}

bool UdpSocket::wait(int timeoutMs) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  int n = ::poll(fds, 2, timeoutMs < 0 ? 0 : timeoutMs);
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
  socklen_t length = sizeof from;
  for (;;) {
    ssize_t n = ::recvfrom(fd_, &buffer_[0], buffer_.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n >= 0) {
      bytes.assign(buffer_.data(), size_t(n));
      return true;
    }
    if (errno == EINTR) continue;
    return false;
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

void UdpSocket::sendBatch(const OutDatagram* datagrams, size_t count, const std::function<void(size_t)>& refused) {
  mmsghdr messages[kSendBatch];
  iovec parts[kSendBatch];
  size_t done = 0;
  while (done < count) {
    size_t n = std::min(count - done, kSendBatch);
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

std::string addressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace servicepeer
