// WinSock's UDP segmentation offloads: WSASendMsg with a UDP_SEND_MSG_SIZE control message
// (the kernel's segmented send, or the datagrams one by one where it refuses, as when a
// segment is larger than the path takes), receive
// coalescing (the kernel's UDP_GRO) and WSARecvMsg, which reports a joined message's
// datagram size in a UDP_COALESCED_INFO control message.
#include <mswsock.h>
#include <errno.h>
#include <string.h>

#include "native.h"
#include "socket_object.h"

using platform::Ref;
using platform::SocketObject;
using platform::failWith;

namespace {

constexpr GUID kRecvMsgId = WSAID_WSARECVMSG;
// Sizes the stack arrays in recvMsg and WSASendMsg, which both refuse a larger dwBufferCount
// before partsOf fills them. A count of exactly 1024 still fits.
constexpr int kMostBuffers = 1024;

// Takes the first four bytes of a longer value and refuses a shorter one. The copy goes through
// memcpy because a caller's option buffer need not be aligned for a DWORD.
bool readDword(const char* value, int length, DWORD* out) {
  if (length < static_cast<int>(sizeof(DWORD))) return false;
  memcpy(out, value, sizeof *out);
  return true;
}

// The message's buffers as the native layer's parts; false when they are not addressable.
bool partsOf(const WSAMSG& msg, platform::native::IoPart* parts) {
  // There is no bound on parts here: the caller must have checked dwBufferCount against the
  // array's size. A null buffer is accepted as long as its length is 0.
  if (msg.dwBufferCount > 0 && !msg.lpBuffers) return false;
  for (ULONG i = 0; i < msg.dwBufferCount; ++i) {
    if (!msg.lpBuffers[i].buf && msg.lpBuffers[i].len > 0) return false;
    parts[i] = platform::native::IoPart{msg.lpBuffers[i].buf, msg.lpBuffers[i].len};
  }
  return true;
}

// The segment size asked for by the control messages, 0 for none; false for a malformed one.
bool segmentSizeAsked(const WSAMSG& msg, DWORD* size) {
  *size = 0;
  if (msg.Control.len == 0) return true;
  if (!msg.Control.buf) return false;
  for (const WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg); c != nullptr; c = WSA_CMSG_NXTHDR(&msg, c)) {
    // This check has to come before WSA_CMSG_NXTHDR, which steps by cmsg_len: a length of 0 would
    // keep the walk on the same header, and one past the end of the control buffer would lead to
    // reads outside it.
    if (c->cmsg_len < sizeof(WSACMSGHDR) ||
        reinterpret_cast<const char*>(c) + c->cmsg_len > msg.Control.buf + msg.Control.len)
      return false;
    if (c->cmsg_level == IPPROTO_UDP && c->cmsg_type == UDP_SEND_MSG_SIZE) {
      if (c->cmsg_len < WSA_CMSG_LEN(sizeof(DWORD))) return false;
      // If the message carries several UDP_SEND_MSG_SIZE entries, the last one decides.
      memcpy(size, WSA_CMSG_DATA(c), sizeof *size);
    }
  }
  return true;
}

// WSAIoctl hands this function out by pointer. It works synchronously and rewrites msg in place:
// dwFlags, namelen and Control.len are inputs before the receive and results after it, so a caller
// that reuses the structure must set them again.
INT WINAPI recvMsg(SOCKET s, LPWSAMSG msg, LPDWORD received, LPWSAOVERLAPPED overlapped,
                   LPWSAOVERLAPPED_COMPLETION_ROUTINE completion) {
  if (overlapped || completion) return failWith(WSAEOPNOTSUPP);
  if (!msg || msg->dwBufferCount > kMostBuffers) return failWith(WSAEFAULT);
  platform::native::IoPart parts[kMostBuffers];
  if (!partsOf(*msg, parts)) return failWith(WSAEFAULT);
  if (msg->Control.len > 0 && !msg->Control.buf) return failWith(WSAEFAULT);
  unsigned segmentSize = 0;
  int fromLength = msg->name ? msg->namelen : 0;
  const int inFlags = static_cast<int>(msg->dwFlags);
  const int n = platform::receiveDatagrams(s, parts, msg->dwBufferCount, inFlags, msg->name,
                                           msg->name ? &fromLength : nullptr, &segmentSize);
  // The error is kept at once because the truncated case still has fields to fill in, and it is
  // set again just before that case returns.
  const int error = n == SOCKET_ERROR ? WSAGetLastError() : 0;
  msg->dwFlags = 0;
  // WSAEMSGSIZE goes on, so that the caller of a truncated receive still gets the sender's address
  // and the control data. After other errors only dwFlags has changed.
  if (n == SOCKET_ERROR && error != WSAEMSGSIZE) return SOCKET_ERROR;
  if (msg->name) msg->namelen = fromLength;
  ULONG controlUsed = 0;
  // Zero means there is no datagram size to report, and Control.len then ends up 0. If two
  // datagrams of 1200 bytes arrive joined, the call returns 2400 bytes and this entry says 1200,
  // which tells the caller where to split.
  if (segmentSize != 0) {
    if (msg->Control.len >= WSA_CMSG_SPACE(sizeof(DWORD))) {
      WSACMSGHDR* c = reinterpret_cast<WSACMSGHDR*>(msg->Control.buf);
      memset(c, 0, WSA_CMSG_SPACE(sizeof(DWORD)));
      // The length excludes the trailing padding that controlUsed includes: with a 16-byte header,
      // WSA_CMSG_LEN gives 20 and WSA_CMSG_SPACE gives 24.
      c->cmsg_len = WSA_CMSG_LEN(sizeof(DWORD));
      c->cmsg_level = IPPROTO_UDP;
      c->cmsg_type = UDP_COALESCED_INFO;
      const DWORD size = segmentSize;
      memcpy(WSA_CMSG_DATA(c), &size, sizeof size);
      controlUsed = static_cast<ULONG>(WSA_CMSG_SPACE(sizeof(DWORD)));
    } else {
      msg->dwFlags |= MSG_CTRUNC;
    }
  }
  msg->Control.len = controlUsed;
  if (n == SOCKET_ERROR) {
    msg->dwFlags |= MSG_TRUNC;
    WSASetLastError(error);
    return SOCKET_ERROR;
  }
  if (received) *received = static_cast<DWORD>(n);
  return 0;
}

}  // namespace

namespace platform {

// The return value says whether the option is handled here, not whether it worked; the outcome is
// in *result. On false *result is left unset, and setsockopt goes on to its other handlers.
bool setOffloadOption(SocketObject& sock, int level, int name, const char* value, int length, int* result) {
  if (level != IPPROTO_UDP || name != UDP_RECV_MAX_COALESCED_SIZE) return false;
  DWORD size;
  if (!readDword(value, length, &size)) {
    *result = failWith(WSAEFAULT);
    return true;
  }
  if (sock.type_ != SOCK_DGRAM) {
    *result = failWith(WSAENOPROTOOPT);
    return true;
  }
  // The native call takes only on or off, so any nonzero size turns coalescing on.
  const int rc = native::setCoalescing(sock.fd_.get(), size != 0);
  if (rc < 0) {
    *result = failWith(wsaErrorFromErrno(-rc));
    return true;
  }
  // Stored only after the native call succeeded, so getOffloadOption does not report a size that
  // was refused.
  sock.coalescedSize_.store(size);
  *result = 0;
  return true;
}

// Follows the same convention as setOffloadOption, but answers from coalescedSize_ without asking
// the kernel, which was told on or off and not the size.
bool getOffloadOption(SocketObject& sock, int level, int name, char* value, int* length, int* result) {
  if (level != IPPROTO_UDP || name != UDP_RECV_MAX_COALESCED_SIZE) return false;
  if (*length < static_cast<int>(sizeof(DWORD))) {
    *result = failWith(WSAEFAULT);
    return true;
  }
  const DWORD size = sock.coalescedSize_.load();
  memcpy(value, &size, sizeof size);
  *length = sizeof size;
  *result = 0;
  return true;
}

}  // namespace platform

int WSASendMsg(SOCKET Handle, LPWSAMSG lpMsg, DWORD dwFlags, LPDWORD lpNumberOfBytesSent, LPWSAOVERLAPPED lpOverlapped,
               LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine) {
  Ref<SocketObject> sock = platform::referenceSocket(Handle);
  if (!sock) return failWith(WSAENOTSOCK);
  if (lpOverlapped || lpCompletionRoutine) return failWith(WSAEOPNOTSUPP);
  if (!lpMsg || lpMsg->dwBufferCount > kMostBuffers) return failWith(WSAEFAULT);
  platform::native::IoPart parts[kMostBuffers];
  if (!partsOf(*lpMsg, parts)) return failWith(WSAEFAULT);
  if (lpMsg->name) {
    // The minimum is 28 bytes for an IPv6 address and 16 for any other family.
    const int minimum = lpMsg->name->sa_family == AF_INET6 ? static_cast<int>(sizeof(SOCKADDR_IN6))
                                                           : static_cast<int>(sizeof(SOCKADDR_IN));
    if (lpMsg->namelen < minimum) return failWith(WSAEFAULT);
  }
  DWORD segmentSize;
  if (!segmentSizeAsked(*lpMsg, &segmentSize)) return failWith(WSAEINVAL);
  // Size 0 asks for no segmentation and passes on any socket type. A nonzero size needs a datagram
  // socket and at most 65535; 65536 is refused.
  if (segmentSize != 0 && (sock->type_ != SOCK_DGRAM || segmentSize > 0xFFFF)) return failWith(WSAEINVAL);
  if (sock->sendShut_.load()) return failWith(WSAESHUTDOWN);
  const unsigned addressLength = lpMsg->name ? static_cast<unsigned>(lpMsg->namelen) : 0;
  for (;;) {
    // A datagram the kernel refused after others went out leaves the bytes of those: the
    // caller sends the rest again, and learns the refusal's error from that send.
    const long n =
        platform::native::sendSegmentsFd(sock->fd_.get(), parts, lpMsg->dwBufferCount, static_cast<int>(dwFlags),
                                         lpMsg->name, addressLength, segmentSize, sock->segmentedSends_);
    if (n >= 0) {
      // The kernel binds an unbound UDP socket on its first send, so the socket counts as bound
      // from here without a bind call.
      if (sock->type_ == SOCK_DGRAM) sock->bound_.store(true, std::memory_order_release);
      if (lpNumberOfBytesSent) *lpNumberOfBytesSent = static_cast<DWORD>(n);
      return 0;
    }
    // Tested before the EINTR retry, so that a send interrupted on a closed socket ends with
    // WSAEINTR and does not loop. Only EINTR repeats the send.
    if (sock->closed_.load()) return failWith(WSAEINTR);
    if (n == -EINTR) continue;
    // With no name given, a missing destination means the socket was never connected, which
    // WinSock reports as WSAENOTCONN.
    if (!lpMsg->name && n == -EDESTADDRREQ) return failWith(WSAENOTCONN);
    return platform::failSend(*sock, static_cast<int>(-n));
  }
}

int WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID lpvOutBuffer,
             DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, LPWSAOVERLAPPED lpOverlapped,
             LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  if (lpOverlapped || lpCompletionRoutine) return failWith(WSAEOPNOTSUPP);
  if (dwIoControlCode == SIO_ROUTING_INTERFACE_QUERY)
    return platform::routingInterfaceQuery(*sock, lpvInBuffer, cbInBuffer, lpvOutBuffer, cbOutBuffer,
                                           lpcbBytesReturned);
  if (dwIoControlCode != SIO_GET_EXTENSION_FUNCTION_POINTER) return failWith(WSAEOPNOTSUPP);
  if (!lpvInBuffer || cbInBuffer < sizeof(GUID) || !lpvOutBuffer) return failWith(WSAEFAULT);
  // WSARecvMsg is the one extension function offered; any other GUID gets WSAEINVAL.
  if (memcmp(lpvInBuffer, &kRecvMsgId, sizeof(GUID)) != 0) return failWith(WSAEINVAL);
  if (cbOutBuffer < sizeof(LPFN_WSARECVMSG)) return failWith(WSAEFAULT);
  const LPFN_WSARECVMSG function = &recvMsg;
  memcpy(lpvOutBuffer, &function, sizeof function);
  if (lpcbBytesReturned) *lpcbBytesReturned = sizeof function;
  return 0;
}
