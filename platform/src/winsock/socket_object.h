// The object behind a SOCKET value. SOCKETs come from a table of their own (tag 1), so a
// SOCKET is never 0, never equal to a kernel HANDLE, and never reused: a stale SOCKET after
// closesocket fails with WSAENOTSOCK instead of reaching a newer socket that got the same
// descriptor. Every call holds a reference while it uses the descriptor, and the descriptor
// is closed only when the last reference goes, so it is never reused under a blocked call.
#ifndef HARLUNE_PLATFORM_WINSOCK_SOCKET_OBJECT_H
#define HARLUNE_PLATFORM_WINSOCK_SOCKET_OBJECT_H

#include <winsock2.h>
#include <ws2tcpip.h>

#include <platform/kernel_object.h>
#include <platform/unique_fd.h>

#include <atomic>
#include <utility>

#include "datagram_batch.h"

namespace platform {

class SocketObject final : public KernelObject {
 public:
  SocketObject(UniqueFd fd, int family, int type) : fd_(std::move(fd)), family_(family), type_(type) {}
  ~SocketObject() override;

  const UniqueFd fd_;
  const int family_;
  const int type_;
  std::atomic<bool> nonBlocking_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> receiveShut_{false};
  std::atomic<bool> sendShut_{false};
  std::atomic<bool> bound_{false};
  // As set through SO_RCVTIMEO/SO_SNDTIMEO; Linux rounds what it keeps to its clock tick.
  std::atomic<DWORD> receiveTimeoutMs_{0};
  std::atomic<DWORD> sendTimeoutMs_{0};

  // UDP offloads: what the kernel's refusals of segmented sends taught; the receive-coalescing
  // size as set through UDP_RECV_MAX_COALESCED_SIZE (0: off).
  native::SegmentedSends segmentedSends_;
  std::atomic<DWORD> coalescedSize_{0};

  // Datagram sockets receive only once they have a local port (explicitly or by sending).
  bool hasLocalPort();
  // Datagrams taken from the kernel and not yet handed out (datagram sockets).
  DatagramBatch received_;
};

SOCKET insertSocket(Ref<SocketObject> s);
Ref<SocketObject> referenceSocket(SOCKET s);
// Makes the value stop resolving and returns the table's reference.
Ref<SocketObject> removeSocket(SOCKET s);

// Receives one datagram (a joined one with its datagrams' size in *segmentSize, else 0) into
// the parts, as recvfrom does.
int receiveDatagrams(SOCKET s, const native::IoPart* parts, size_t count, int flags, struct sockaddr* from,
                     int* fromlen, unsigned* segmentSize);
// UDP_RECV_MAX_COALESCED_SIZE; false when (level, name) is another option.
bool setOffloadOption(SocketObject& sock, int level, int name, const char* value, int length, int* result);
bool getOffloadOption(SocketObject& sock, int level, int name, char* value, int* length, int* result);
// IP_UNICAST_IF / IPV6_UNICAST_IF; false when (level, name) is another option.
bool setUnicastInterfaceOption(SocketObject& sock, int level, int name, const char* value, int length, int* result);
bool getUnicastInterfaceOption(SocketObject& sock, int level, int name, char* value, int* length, int* result);
// SIO_ROUTING_INTERFACE_QUERY of WSAIoctl.
int routingInterfaceQuery(SocketObject& sock, const void* destination, DWORD destinationLength, void* local,
                          DWORD localLength, DWORD* returned);

// Fails a send with the WSA error for errno err (WSAEADDRNOTAVAIL for a socket whose bound
// address has gone).
int failSend(const SocketObject& sock, int err);
// Sets the WSA error (the thread's last error) and returns SOCKET_ERROR.
int failWith(int wsaError);
// Maps an errno value to its WSA error code.
int wsaErrorFromErrno(int err);
// Whether WSAStartup is in effect.
bool winsockStarted();

}  // namespace platform

#endif
