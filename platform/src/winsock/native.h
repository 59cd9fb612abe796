// The Linux side of the socket face. Its translation units include the Linux socket headers,
// which cannot share a translation unit with <winsock2.h>; this interface uses neither.
// Calls return a result >= 0, or -errno.
#ifndef HARLUNE_PLATFORM_WINSOCK_NATIVE_H
#define HARLUNE_PLATFORM_WINSOCK_NATIVE_H

#include <cstddef>
#include <string>
#include <vector>

#include "segmented_sends.h"

namespace platform {
namespace native {

constexpr unsigned kMaxAddressLength = 128;

int openSocket(int family, int type, int protocol);
int bindFd(int fd, const void* addr, unsigned len);
int connectFd(int fd, const void* addr, unsigned len);
int localName(int fd, void* addr, unsigned* len);
// The port of a local IPv4 or IPv6 address, or -1.
int portOf(const void* addr, unsigned len);
long sendToFd(int fd, const void* buf, size_t len, int flags, const void* addr, unsigned addrLen);
// One datagram of a batch: the buffer is the caller's; length and address are filled in.
struct Datagram {
  unsigned char* data;
  size_t capacity;
  size_t length;
  unsigned char address[kMaxAddressLength];
  unsigned addressLength;
  // Datagrams the kernel joined (receive coalescing): the size of each, else 0.
  unsigned segmentSize;
  // Longer than the buffer: the kernel kept only its start.
  bool truncated;
};
// A piece of a scattered buffer (laid out as an iovec).
struct IoPart {
  void* data;
  size_t length;
};
// Sends the parts as datagrams of segmentSize bytes each (the last may be shorter): with
// segmented sends where `sends` finds them worth trying, else (and wherever the kernel refuses
// one, a segment too large for the path included) one by one in batches; `sends` learns from
// a refusal only when the datagrams then went out one by one (a refusal for the datagrams'
// own fault, as a port 0, leaves segmenting on). segmentSize 0 sends the parts as one datagram.
// Bytes sent, always whole datagrams: fewer than given when the kernel refused a datagram,
// whose error the caller learns by sending it again; -errno when nothing was sent.
long sendSegmentsFd(int fd, const IoPart* parts, size_t count, int flags, const void* addr, unsigned addrLen,
                    unsigned segmentSize, SegmentedSends& sends);
// Lets the kernel join received datagrams (0 or -errno).
int setCoalescing(int fd, bool on);
// The interface (its index; 0: none) the socket's unicast datagrams leave by, for the
// socket's family (0 or -errno).
int setUnicastInterface(int fd, bool ipv6, unsigned ifIndex);
int getUnicastInterface(int fd, bool ipv6, unsigned* ifIndex);
// 1 when the socket is bound to an address the computer no longer has, 0 when it is not (or is
// bound to none), or -errno.
int boundAddressGone(int fd);
// The local address the socket's datagrams to `destination` would leave from: the kernel's
// choice for the socket's mark and the interface it keeps to, and an address of the interface
// the route leaves by (or of this computer, for a destination of its own). -ENETUNREACH when
// no route leads there, -EADDRNOTAVAIL when that interface has no address of the family.
int routeSource(int fd, const void* destination, unsigned destinationLength, void* source, unsigned* sourceLength);

// Takes up to count waiting datagrams without waiting; the number taken, or -errno
// (-EAGAIN when none waits).
long recvManyFd(int fd, Datagram* datagrams, unsigned count);
// *truncated tells whether a datagram was longer than the parts; *segmentSize is the size of
// joined datagrams, else 0.
long recvMsgFd(int fd, const IoPart* parts, size_t count, int flags, void* addr, unsigned* addrLen, bool* truncated,
               unsigned* segmentSize);
int shutdownFd(int fd, int how);
int setOption(int fd, int level, int name, const void* value, unsigned len);
int getOption(int fd, int level, int name, void* value, unsigned* len);
bool isTimeoutOption(int level, int name);
bool isBufferSizeOption(int level, int name);
bool isErrorOption(int level, int name);
int setTimeoutMs(int fd, int name, unsigned ms);
int setNonBlocking(int fd, bool on);
int bytesReadable(int fd, unsigned long* count);

enum PollFlag : short {
  kReadable = 1,
  kWritable = 2,
  kPriority = 4,
  kError = 8,
  kHangUp = 16,
  kInvalid = 32,
};
struct PollEntry {
  int fd;
  short events;
  short revents;
};
// timeoutMs < 0 waits without limit; interrupted polls resume with the time left.
int pollFds(PollEntry* entries, size_t count, int timeoutMs);

enum class ResolveError { kNone, kNoName, kAgain, kFail, kFamily, kSocketType, kService, kBadFlags, kMemory, kOverflow, kSystem };
struct ResolveResult {
  ResolveError error = ResolveError::kNone;
  int systemErrno = 0;
};
struct ResolvedAddress {
  int flags;
  int family;
  int socktype;
  int protocol;
  unsigned addrLen;
  unsigned char addr[kMaxAddressLength];
  bool hasCanonName;
  std::string canonName;
};
ResolveResult resolve(const char* node, const char* service, const int* hintFlags, const int* hintFamily,
                      const int* hintSocktype, const int* hintProtocol, std::vector<ResolvedAddress>* out);
ResolveResult nameInfo(const void* addr, unsigned addrLen, char* host, unsigned hostLen, char* service,
                       unsigned serviceLen, int flags);
int hostName(char* buf, size_t len);

// inet_pton's result (1, 0) or -errno.
int textToAddress(int family, const char* text, void* out);
// 0 or -errno.
int addressToText(int family, const void* addr, char* out, unsigned outLen);
// false when text is not an IPv4 address in any of the dotted forms.
bool parseDotted(const char* text, unsigned* networkOrder);

}  // namespace native
}  // namespace platform

#endif
