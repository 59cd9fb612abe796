/*
 * Wraps plain Linux UDP calls on loopback behind functions that take a descriptor. The caller owns
 * what boundSocket returns and gives it back through closeSocket; portOf supplies the port that
 * sendBurst aims at.
 */
#include "bare_socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace bare_socket {

int boundSocket() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays zero, so the kernel picks a free one; portOf reads it back.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Room for a whole burst, so that none of it is dropped.
  const int room = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t portOf(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

void closeSocket(int fd) { close(fd); }

// The messages all share one payload and one address, so size may be at most 65536. The result can
// be less than count, or -1.
int sendBurst(int fd, uint16_t port, size_t size, int count) {
  static std::vector<unsigned char> payload(65536, 0x5a);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<iovec> pieces(static_cast<size_t>(count), iovec{payload.data(), size});
  std::vector<mmsghdr> messages(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    messages[i] = mmsghdr{};
    messages[i].msg_hdr.msg_name = &to;
    messages[i].msg_hdr.msg_namelen = sizeof to;
    messages[i].msg_hdr.msg_iov = &pieces[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  return sendmmsg(fd, messages.data(), static_cast<unsigned>(count), 0);
}

long receiveFrom(int fd, void* buffer, size_t size) {
  sockaddr_storage from;
  socklen_t length = sizeof from;
  return recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
}

// A failed ioctl, an empty queue and a waiting datagram of zero length all give 0.
unsigned long readable(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? static_cast<unsigned long>(n) : 0;
}

bool pollReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace bare_socket
