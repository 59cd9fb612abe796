// select() over the Win32 fd_set, and WSAPoll.
#include <limits.h>

#include <vector>

#include "native.h"
#include "socket_object.h"

using platform::Ref;
using platform::SocketObject;
using platform::failWith;
namespace native = platform::native;

// A Win32 fd_set is a counted array of handles, not a bit mask, so membership takes a scan.
int __WSAFDIsSet(SOCKET s, fd_set* set) {
  for (u_int i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == s) return 1;
  }
  return 0;
}

namespace {

// One entry per socket and set: a socket in both the read and the write set appears twice. The
// reference is held through the wait, until the results are written.
struct Watched {
  SOCKET value;
  Ref<SocketObject> socket;
  fd_set* set;
  int kind;  // 0 read, 1 write, 2 except
};

short interestOf(int kind) {
  if (kind == 0) return native::kReadable;
  if (kind == 1) return native::kWritable;
  return native::kPriority;
}

bool isReady(const Watched& w, short revents) {
  bool stream = w.socket->type_ == SOCK_STREAM;
  switch (w.kind) {
    // Hang-up and error count as readable because a read then returns at once, with the end of the
    // stream or the error.
    case 0: return (revents & (native::kReadable | native::kHangUp | native::kError)) != 0;
    // A failed connect shows in the except set, not the write set.
    case 1: return (revents & native::kWritable) != 0 && !(stream && (revents & native::kError));
    default: return (revents & native::kPriority) != 0 || (stream && (revents & native::kError));
  }
}

int timeoutMsOf(const struct timeval* tv) {
  if (!tv) return -1;
  // Microseconds round up, so that a short wait does not turn into no wait: 1 becomes 1 ms and
  // 1500 becomes 2 ms. A null timeval gives -1, the wait without limit.
  long long ms = static_cast<long long>(tv->tv_sec) * 1000 + (tv->tv_usec + 999) / 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

// The first argument is ignored, as in WinSock. The sets are copied into watched, polled, and then
// overwritten with the ready sockets. Failures return before the overwriting starts, so they leave
// the caller's sets as they were.
int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout) {
  if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) return failWith(WSAEINVAL);
  fd_set* sets[3] = {readfds, writefds, exceptfds};
  std::vector<Watched> watched;
  for (int kind = 0; kind < 3; ++kind) {
    fd_set* set = sets[kind];
    if (!set) continue;
    if (set->fd_count > FD_SETSIZE) return failWith(WSAEINVAL);
    for (u_int i = 0; i < set->fd_count; ++i) {
      Ref<SocketObject> sock = platform::referenceSocket(set->fd_array[i]);
      if (!sock) return failWith(WSAENOTSOCK);
      watched.push_back(Watched{set->fd_array[i], std::move(sock), set, kind});
    }
  }
  // WinSock's select needs at least one socket; it is no sleep call.
  if (watched.empty()) return failWith(WSAEINVAL);
  // Runs parallel to watched: the same index means the same socket and set.
  std::vector<native::PollEntry> entries(watched.size());
  // A datagram already taken from the kernel is readable now, whatever the kernel says.
  bool held = false;
  for (size_t i = 0; i < watched.size(); ++i) {
    entries[i] = native::PollEntry{watched[i].socket->fd_.get(), interestOf(watched[i].kind), 0};
    held = held || (watched[i].kind == 0 && watched[i].socket->received_.heldBytes() > 0);
  }
  // With data held the poll still runs, with timeout 0, so that other ready sockets are reported
  // in the same call.
  int rc = native::pollFds(entries.data(), entries.size(), held ? 0 : timeoutMsOf(timeout));
  if (held && rc >= 0) {
    for (size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].kind == 0 && watched[i].socket->received_.heldBytes() > 0) entries[i].revents |= native::kReadable;
    }
  }
  if (rc < 0) return failWith(platform::wsaErrorFromErrno(-rc));
  for (fd_set* set : sets) {
    if (set) set->fd_count = 0;
  }
  int ready = 0;
  for (size_t i = 0; i < watched.size(); ++i) {
    if (!isReady(watched[i], entries[i].revents)) continue;
    fd_set* set = watched[i].set;
    // Packs the ready handles at the front: a set of A, B, C with only B ready ends as a count of
    // 1 and B in slot 0. A socket ready in two sets adds 2 to the result.
    set->fd_array[set->fd_count++] = watched[i].value;
    ++ready;
  }
  return ready;
}

int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout) {
  if (!fdArray) return failWith(WSAEFAULT);
  if (fds == 0) return failWith(WSAEINVAL);
  std::vector<Ref<SocketObject>> sockets(fds);
  std::vector<native::PollEntry> entries;
  // Maps an index in fdArray to one in entries, which leaves out invalid sockets. With the second
  // of three invalid, it holds 0, 0, 1; the middle value is unused because sockets[1] is empty.
  std::vector<ULONG> entryOf(fds, 0);
  for (ULONG i = 0; i < fds; ++i) {
    fdArray[i].revents = 0;
    sockets[i] = platform::referenceSocket(fdArray[i].fd);
    if (!sockets[i]) continue;
    short ev = 0;
    if (fdArray[i].events & POLLRDNORM) ev |= native::kReadable;
    if (fdArray[i].events & POLLRDBAND) ev |= native::kPriority;
    if (fdArray[i].events & (POLLWRNORM | POLLWRBAND)) ev |= native::kWritable;
    entryOf[i] = static_cast<ULONG>(entries.size());
    entries.push_back(native::PollEntry{sockets[i]->fd_.get(), ev, 0});
  }
  if (entries.empty()) return failWith(WSAEINVAL);
  bool held = false;
  for (ULONG i = 0; i < fds; ++i) {
    held = held || (sockets[i] && (fdArray[i].events & POLLRDNORM) && sockets[i]->received_.heldBytes() > 0);
  }
  // Any negative timeout becomes -1.
  int rc = native::pollFds(entries.data(), entries.size(), held ? 0 : (timeout < 0 ? -1 : timeout));
  if (rc < 0) return failWith(platform::wsaErrorFromErrno(-rc));
  for (ULONG i = 0; held && i < fds; ++i) {
    // Set even where reading was not asked for; the test against events below filters it out.
    if (sockets[i] && sockets[i]->received_.heldBytes() > 0) entries[entryOf[i]].revents |= native::kReadable;
  }
  int ready = 0;
  for (ULONG i = 0; i < fds; ++i) {
    SHORT out = 0;
    // A socket closed meanwhile, by this or another thread, is no longer a socket.
    if (!sockets[i] || sockets[i]->closed_.load()) {
      out = POLLNVAL;
    } else {
      short r = entries[entryOf[i]].revents;
      if ((r & native::kReadable) && (fdArray[i].events & POLLRDNORM)) out |= POLLRDNORM;
      if ((r & native::kPriority) && (fdArray[i].events & POLLRDBAND)) out |= POLLRDBAND;
      if (r & native::kWritable) out |= static_cast<SHORT>(fdArray[i].events & (POLLWRNORM | POLLWRBAND));
      // Errors, hang-up and invalid sockets are reported whether asked for or not, and each such
      // entry counts as ready.
      if (r & native::kError) out |= POLLERR;
      if (r & native::kHangUp) out |= POLLHUP;
      if (r & native::kInvalid) out |= POLLNVAL;
    }
    fdArray[i].revents = out;
    if (out) ++ready;
  }
  return ready;
}
