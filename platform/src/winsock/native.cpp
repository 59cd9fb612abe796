/*
 * Passes socket, polling and name lookup requests to the Linux kernel and C library, and turns
 * their outcomes into values that need no Linux header to read. The code keeps no state of its
 * own: what lasts between calls lives in the kernel's descriptor, and errno is read straight after
 * the call that failed. Descriptors start in openSocket, and the other socket functions take them
 * as plain numbers. Poll events and lookup errors are translated into the interface's own enums,
 * while addresses, option names and most flags pass through with their Linux values.
 */
#include "native.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <platform/socket_hooks.h>

namespace platform {
namespace native {

namespace {

// Must be called before anything else can change errno, cleanup included.
int failure() { return -errno; }

}  // namespace

int openSocket(int family, int type, int protocol) {
  // Not inherited by child processes: a child must not keep this program's ports open.
  int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return failure();
  if (family == AF_INET6) {
    // IPv6 sockets carry IPv6 only, as WinSock's do by default.
    int on = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  }
  // Reached only for a socket that was really created, and before the caller has its descriptor.
  socketCreated(fd, family, type);
  return fd;
}

int bindFd(int fd, const void* addr, unsigned len) {
  return ::bind(fd, static_cast<const sockaddr*>(addr), len) == 0 ? 0 : failure();
}

// On a non-blocking socket a connection still under way comes back as -EINPROGRESS; writability
// then tells when it has finished.
int connectFd(int fd, const void* addr, unsigned len) {
  return ::connect(fd, static_cast<const sockaddr*>(addr), len) == 0 ? 0 : failure();
}

// *len holds the room on entry and the address's real size on return. The kernel reports the full
// size even when it had to cut the address to fit.
int localName(int fd, void* addr, unsigned* len) {
  socklen_t l = *len;
  if (::getsockname(fd, static_cast<sockaddr*>(addr), &l) != 0) return failure();
  *len = l;
  return 0;
}

int portOf(const void* addr, unsigned len) {
  // The copy gives the address proper alignment, and zeros whatever a short input leaves out. An
  // empty input therefore has family 0 and ends at -1.
  sockaddr_storage ss{};
  memcpy(&ss, addr, len < sizeof ss ? len : sizeof ss);
  if (ss.ss_family == AF_INET && len >= sizeof(sockaddr_in)) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
  }
  if (ss.ss_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
  }
  return -1;
}

// A null addr is for a connected socket, so its length is forced to 0. A stream socket may take
// fewer bytes than given.
long sendToFd(int fd, const void* buf, size_t len, int flags, const void* addr, unsigned addrLen) {
  // No SIGPIPE: a peer that went away is an error code, not the end of the process.
  ssize_t n = ::sendto(fd, buf, len, flags | MSG_NOSIGNAL, static_cast<const sockaddr*>(addr),
                       addr ? addrLen : 0);
  return n < 0 ? failure() : n;
}

int shutdownFd(int fd, int how) { return ::shutdown(fd, how) == 0 ? 0 : failure(); }

int setOption(int fd, int level, int name, const void* value, unsigned len) {
  return ::setsockopt(fd, level, name, value, len) == 0 ? 0 : failure();
}

int getOption(int fd, int level, int name, void* value, unsigned* len) {
  socklen_t l = *len;
  if (::getsockopt(fd, level, name, value, &l) != 0) return failure();
  *len = l;
  return 0;
}

bool isTimeoutOption(int level, int name) {
  return level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO);
}

// Linux doubles a buffer size when it is set and reports the doubled value, so setting 65536 reads
// back as 131072, limits permitting.
bool isBufferSizeOption(int level, int name) {
  return level == SOL_SOCKET && (name == SO_RCVBUF || name == SO_SNDBUF);
}

bool isErrorOption(int level, int name) { return level == SOL_SOCKET && name == SO_ERROR; }

// Linux takes these timeouts as a timeval: 1500 ms becomes 1 s and 500000 us. 0 ms means no
// timeout.
int setTimeoutMs(int fd, int name, unsigned ms) {
  timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
  return setOption(fd, SOL_SOCKET, name, &tv, sizeof tv);
}

// Reads the flags first so that only O_NONBLOCK changes and the descriptor's other flags survive.
int setNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return failure();
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0 ? 0 : failure();
}

// For a UDP socket this is the size of the next datagram, not the sum of those waiting.
int bytesReadable(int fd, unsigned long* count) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return failure();
  *count = static_cast<unsigned long>(n);
  return 0;
}

int pollFds(PollEntry* entries, size_t count, int timeoutMs) {
  std::vector<pollfd> fds(count);
  for (size_t i = 0; i < count; ++i) {
    short ev = 0;
    if (entries[i].events & kReadable) ev |= POLLIN;
    if (entries[i].events & kWritable) ev |= POLLOUT;
    if (entries[i].events & kPriority) ev |= POLLPRI;
    fds[i] = pollfd{entries[i].fd, ev, 0};
  }
  // A fixed end time keeps repeated signals from stretching the wait. Timeouts of 0 and below need
  // none and are reused unchanged after an interruption.
  timespec deadline{};
  if (timeoutMs > 0) {
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Keeps the nanoseconds below one second: 0.7 s plus 500 ms gives 1.2 s, carried as one second
    // and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  int wait = timeoutMs;
  int n;
  while ((n = ::poll(fds.data(), fds.size(), wait)) < 0 && errno == EINTR) {
    if (timeoutMs > 0) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      // The nanosecond difference may be negative and still adds up: from 11.9 s to 12.1 s is 1000
      // - 800 = 200 ms.
      long long left = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000L;
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
  }
  if (n < 0) return failure();
  // Errors, hang-ups and invalid descriptors are reported even when not asked for. After a failed
  // poll the entries keep their old revents.
  for (size_t i = 0; i < count; ++i) {
    short r = fds[i].revents;
    short out = 0;
    if (r & (POLLIN | POLLRDHUP)) out |= kReadable;
    if (r & POLLOUT) out |= kWritable;
    if (r & POLLPRI) out |= kPriority;
    if (r & POLLERR) out |= kError;
    if (r & POLLHUP) out |= kHangUp;
    if (r & POLLNVAL) out |= kInvalid;
    entries[i].revents = out;
  }
  return n;
}

namespace {

ResolveResult resolveError(int eai) {
  ResolveResult r;
  switch (eai) {
    case 0: r.error = ResolveError::kNone; break;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY: r.error = ResolveError::kNoName; break;
    case EAI_AGAIN: r.error = ResolveError::kAgain; break;
    case EAI_FAIL: r.error = ResolveError::kFail; break;
    case EAI_FAMILY: r.error = ResolveError::kFamily; break;
    case EAI_SOCKTYPE: r.error = ResolveError::kSocketType; break;
    case EAI_SERVICE: r.error = ResolveError::kService; break;
    case EAI_BADFLAGS: r.error = ResolveError::kBadFlags; break;
    case EAI_MEMORY: r.error = ResolveError::kMemory; break;
    case EAI_OVERFLOW: r.error = ResolveError::kOverflow; break;
    default:
      r.error = ResolveError::kSystem;
      // errno says something only for EAI_SYSTEM, and must be read before another call replaces
      // it.
      r.systemErrno = errno;
      break;
  }
  return r;
}

}  // namespace

ResolveResult resolve(const char* node, const char* service, const int* hintFlags, const int* hintFamily,
                      const int* hintSocktype, const int* hintProtocol, std::vector<ResolvedAddress>* out) {
  addrinfo hints{};
  // hintFlags decides for all four hints: when it is set, the other three pointers must be valid
  // too.
  bool haveHints = hintFlags != nullptr;
  if (haveHints) {
    hints.ai_flags = *hintFlags;
    hints.ai_family = *hintFamily;
    hints.ai_socktype = *hintSocktype;
    hints.ai_protocol = *hintProtocol;
  }
  addrinfo* list = nullptr;
  int rc = ::getaddrinfo(node, service, haveHints ? &hints : nullptr, &list);
  // A failed lookup hands over no list, so there is nothing to free here.
  if (rc != 0) return resolveError(rc);
  for (addrinfo* a = list; a; a = a->ai_next) {
    ResolvedAddress r{};
    r.flags = a->ai_flags;
    r.family = a->ai_family;
    r.socktype = a->ai_socktype;
    r.protocol = a->ai_protocol;
    r.addrLen = a->ai_addrlen < kMaxAddressLength ? a->ai_addrlen : kMaxAddressLength;
    if (a->ai_addr) memcpy(r.addr, a->ai_addr, r.addrLen);
    r.hasCanonName = a->ai_canonname != nullptr;
    if (r.hasCanonName) r.canonName = a->ai_canonname;
    // Results are added after whatever *out already holds, in the order the library prefers them.
    out->push_back(std::move(r));
  }
  ::freeaddrinfo(list);
  return ResolveResult{};
}

ResolveResult nameInfo(const void* addr, unsigned addrLen, char* host, unsigned hostLen, char* service,
                       unsigned serviceLen, int flags) {
  return resolveError(::getnameinfo(static_cast<const sockaddr*>(addr), addrLen, host, hostLen, service,
                                    serviceLen, flags));
}

int hostName(char* buf, size_t len) { return ::gethostname(buf, len) == 0 ? 0 : failure(); }

int textToAddress(int family, const char* text, void* out) {
  int rc = ::inet_pton(family, text, out);
  // 0 means the text is no address of that family; only an unsupported family is negative.
  return rc < 0 ? failure() : rc;
}

int addressToText(int family, const void* addr, char* out, unsigned outLen) {
  return ::inet_ntop(family, addr, out, outLen) ? 0 : failure();
}

bool parseDotted(const char* text, unsigned* networkOrder) {
  in_addr a{};
  // Short forms count as well: "127.1" is 127.0.0.1. On failure *networkOrder stays untouched.
  if (::inet_aton(text, &a) == 0) return false;
  *networkOrder = a.s_addr;
  return true;
}

}  // namespace native
}  // namespace platform
