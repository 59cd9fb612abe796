// Datagram receives and segmented sends on the Linux side: the kernel's UDP_GRO and
// UDP_SEGMENT behind WinSock's receive coalescing and UDP_SEND_MSG_SIZE.
#include "native.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
namespace native {

namespace {

// The kernel takes at most this many segments in one send (64 on older kernels).
constexpr unsigned kMostSegments = 64;
// A segmented send is one UDP datagram to the kernel: its payload fits a 16-bit length with
// the IPv4 and UDP headers.
constexpr size_t kMostSegmentedBytes = 65507;
constexpr unsigned kSendBatch = 64;

using GroControl = char[CMSG_SPACE(sizeof(int))];

// The pieces are handed to the kernel as they are.
static_assert(sizeof(IoPart) == sizeof(iovec) && offsetof(IoPart, data) == offsetof(iovec, iov_base) &&
                  offsetof(IoPart, length) == offsetof(iovec, iov_len),
              "IoPart is laid out as iovec");

unsigned joinedSize(msghdr& msg) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
      int size;
      memcpy(&size, CMSG_DATA(c), sizeof size);
      return size > 0 ? static_cast<unsigned>(size) : 0;
    }
  }
  return 0;
}

size_t totalLength(const IoPart* parts, size_t count) {
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += parts[i].length;
  return total;
}

// The parts' bytes in one piece: the first part itself when it is the only one.
const unsigned char* contiguous(const IoPart* parts, size_t count, size_t total, std::vector<unsigned char>& room) {
  if (count == 1) return static_cast<const unsigned char*>(parts[0].data);
  room.resize(total);
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (parts[i].length != 0) memcpy(room.data() + at, parts[i].data, parts[i].length);
    at += parts[i].length;
  }
  return room.data();
}

// One segmented send of `length` bytes in `count` pieces.
long segmentedOnce(int fd, const iovec* pieces, size_t count, size_t length, int flags, const void* addr,
                   unsigned addrLen, uint16_t segmentSize) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
  msghdr msg{};
  msg.msg_name = const_cast<void*>(addr);
  msg.msg_namelen = addr ? addrLen : 0;
  msg.msg_iov = const_cast<iovec*>(pieces);
  msg.msg_iovlen = count;
  // A single datagram needs no segmenting and goes out however the kernel is set up.
  if (length > segmentSize) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_UDP;
    c->cmsg_type = UDP_SEGMENT;
    c->cmsg_len = CMSG_LEN(sizeof segmentSize);
    memcpy(CMSG_DATA(c), &segmentSize, sizeof segmentSize);
  }
  ssize_t n;
  do {
    n = ::sendmsg(fd, &msg, flags | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : n;
}

long plainSend(int fd, const IoPart* parts, size_t count, int flags, const void* addr, unsigned addrLen) {
  msghdr msg{};
  msg.msg_name = const_cast<void*>(addr);
  msg.msg_namelen = addr ? addrLen : 0;
  msg.msg_iov = reinterpret_cast<iovec*>(const_cast<IoPart*>(parts));
  msg.msg_iovlen = count;
  const ssize_t n = ::sendmsg(fd, &msg, flags | MSG_NOSIGNAL);
  return n < 0 ? -errno : n;
}

// The datagrams, one per piece, in batches of one system call.
long sendEach(int fd, const iovec* datagrams, size_t count, int flags, const void* addr, unsigned addrLen) {
  mmsghdr messages[kSendBatch];
  size_t sent = 0;
  size_t done = 0;
  while (done < count) {
    const unsigned batch = static_cast<unsigned>(std::min<size_t>(kSendBatch, count - done));
    for (unsigned i = 0; i < batch; ++i) {
      messages[i] = mmsghdr{};
      messages[i].msg_hdr.msg_name = const_cast<void*>(addr);
      messages[i].msg_hdr.msg_namelen = addr ? addrLen : 0;
      messages[i].msg_hdr.msg_iov = const_cast<iovec*>(&datagrams[done + i]);
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    int n;
    do {
      n = ::sendmmsg(fd, messages, batch, flags | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return sent > 0 ? static_cast<long>(sent) : -errno;
    for (int i = 0; i < n; ++i) sent += datagrams[done + i].iov_len;
    done += static_cast<size_t>(n);
    if (static_cast<unsigned>(n) < batch) break;
  }
  return static_cast<long>(sent);
}

// Whether every piece is one datagram: all of segmentSize bytes but the last, which may be
// shorter. Such pieces go to the kernel as they are, without being joined first.
bool onePiecePerDatagram(const IoPart* parts, size_t count, size_t segmentSize) {
  for (size_t i = 0; i + 1 < count; ++i)
    if (parts[i].length != segmentSize) return false;
  return count > 0 && parts[count - 1].length != 0 && parts[count - 1].length <= segmentSize;
}

// Errors with which the kernel refuses a segmented send as such: EIO, the route's device
// cannot segment; ENOPROTOOPT, EOPNOTSUPP, the kernel has no segmenting; EMSGSIZE, EINVAL, a
// segment plus its headers is larger than the path takes. EINVAL and EMSGSIZE also come for
// faults of the datagrams' own (a port 0, a datagram too long for UDP), which the datagrams
// sent one by one meet as well.
bool refusedAsSegmented(long n) {
  return n == -EIO || n == -ENOPROTOOPT || n == -EOPNOTSUPP || n == -EMSGSIZE || n == -EINVAL;
}

// Tells `sends` of a refused segmented send whose datagrams then went out one by one, which
// shows that the refusal was about segmenting them.
void learnRefusal(long refusal, unsigned segmentSize, SegmentedSends& sends) {
  if (refusal == -EIO || refusal == -ENOPROTOOPT || refusal == -EOPNOTSUPP)
    sends.unavailable();
  else
    sends.refused(segmentSize);
}

// One send of `take` datagrams: segmented where `sends` finds it worth trying, else (and
// where the kernel refuses it as such) one by one. Bytes sent, or -errno when none went out.
long sendTake(int fd, const iovec* datagrams, size_t take, size_t length, int flags, const void* addr,
              unsigned addrLen, unsigned segmentSize, SegmentedSends& sends) {
  if (take < 2 || !sends.worthTrying(segmentSize)) return sendEach(fd, datagrams, take, flags, addr, addrLen);
  const long n =
      segmentedOnce(fd, datagrams, take, length, flags, addr, addrLen, static_cast<uint16_t>(segmentSize));
  if (n >= 0) {
    sends.sent(segmentSize);
    return n;
  }
  if (!refusedAsSegmented(n)) return n;
  const long each = sendEach(fd, datagrams, take, flags, addr, addrLen);
  // Refused one by one from the first datagram on: the fault was the datagrams', and
  // segmenting stays as it was.
  if (each > 0) learnRefusal(n, segmentSize, sends);
  return each;
}

// Sends the datagrams with as few segmented sends as the kernel allows, or one by one where
// it refuses them.
long sendDatagrams(int fd, const iovec* datagrams, size_t count, int flags, const void* addr, unsigned addrLen,
                   unsigned segmentSize, SegmentedSends& sends) {
  const size_t perSend = std::max<size_t>(1, std::min<size_t>(kMostSegments, kMostSegmentedBytes / segmentSize));
  size_t sent = 0;
  for (size_t done = 0; done < count;) {
    const size_t take = std::min(perSend, count - done);
    size_t length = 0;
    for (size_t i = 0; i < take; ++i) length += datagrams[done + i].iov_len;
    const long n = sendTake(fd, datagrams + done, take, length, flags, addr, addrLen, segmentSize, sends);
    if (n < 0) return sent > 0 ? static_cast<long>(sent) : n;
    sent += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < length) break;
    done += take;
  }
  return static_cast<long>(sent);
}

}  // namespace

long recvMsgFd(int fd, const IoPart* parts, size_t count, int flags, void* addr, unsigned* addrLen, bool* truncated,
               unsigned* segmentSize) {
  alignas(cmsghdr) GroControl control;
  msghdr msg{};
  msg.msg_name = addr;
  msg.msg_namelen = addr ? *addrLen : 0;
  msg.msg_iov = reinterpret_cast<iovec*>(const_cast<IoPart*>(parts));
  msg.msg_iovlen = count;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = ::recvmsg(fd, &msg, flags);
  if (n < 0) return -errno;
  if (addr) *addrLen = msg.msg_namelen;
  *truncated = (msg.msg_flags & MSG_TRUNC) != 0;
  *segmentSize = joinedSize(msg);
  return n;
}

long recvManyFd(int fd, Datagram* datagrams, unsigned count) {
  constexpr unsigned kMost = 64;
  mmsghdr messages[kMost];
  iovec parts[kMost];
  alignas(cmsghdr) GroControl controls[kMost];
  count = count < kMost ? count : kMost;
  for (unsigned i = 0; i < count; ++i) {
    parts[i] = iovec{datagrams[i].data, datagrams[i].capacity};
    messages[i] = mmsghdr{};
    messages[i].msg_hdr.msg_name = datagrams[i].address;
    messages[i].msg_hdr.msg_namelen = kMaxAddressLength;
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_control = controls[i];
    messages[i].msg_hdr.msg_controllen = sizeof controls[i];
  }
  int n;
  do {
    n = ::recvmmsg(fd, messages, count, MSG_DONTWAIT, nullptr);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -errno;
  for (int i = 0; i < n; ++i) {
    datagrams[i].length = messages[i].msg_len;
    datagrams[i].addressLength = messages[i].msg_hdr.msg_namelen;
    datagrams[i].segmentSize = joinedSize(messages[i].msg_hdr);
    datagrams[i].truncated = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
  }
  return n;
}

long sendSegmentsFd(int fd, const IoPart* parts, size_t count, int flags, const void* addr, unsigned addrLen,
                    unsigned segmentSize, SegmentedSends& sends) {
  if (segmentSize == 0) return plainSend(fd, parts, count, flags, addr, addrLen);
  if (segmentSize > UINT16_MAX) return -EINVAL;
  if (onePiecePerDatagram(parts, count, segmentSize))
    return sendDatagrams(fd, reinterpret_cast<const iovec*>(parts), count, flags, addr, addrLen, segmentSize, sends);
  std::vector<unsigned char> room;
  const size_t total = totalLength(parts, count);
  const unsigned char* data = contiguous(parts, count, total, room);
  if (total == 0) {
    const iovec none{const_cast<unsigned char*>(data), 0};
    return segmentedOnce(fd, &none, 1, 0, flags, addr, addrLen, static_cast<uint16_t>(segmentSize));
  }
  // Pieces that do not fall on datagrams: the joined bytes, cut at segmentSize.
  std::vector<iovec> datagrams;
  datagrams.reserve((total + segmentSize - 1) / segmentSize);
  for (size_t at = 0; at < total; at += segmentSize)
    datagrams.push_back(iovec{const_cast<unsigned char*>(data + at), std::min<size_t>(segmentSize, total - at)});
  return sendDatagrams(fd, datagrams.data(), datagrams.size(), flags, addr, addrLen, segmentSize, sends);
}

int setCoalescing(int fd, bool on) {
  int value = on ? 1 : 0;
  return ::setsockopt(fd, SOL_UDP, UDP_GRO, &value, sizeof value) == 0 ? 0 : -errno;
}

}  // namespace native
}  // namespace platform
