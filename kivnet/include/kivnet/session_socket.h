// One socket of a session and the thread that reads it. A reader is stopped
// by a flag and a wake-up (the socket is shut down for receiving), never by
// closing the socket under it, and the socket is closed only once its reader
// has ended: a closed descriptor can then never be read by a late reader.
// The socket uses the system's UDP segmentation offloads where it has them: runs of
// equal-sized datagrams leave in one segmented send, and datagrams the system joined on
// receipt are split back before the session sees them.
// Threads: the reader thread receives; any thread sends.
#pragma once

#include <winsock2.h>
#include <mswsock.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiv {
namespace udpcomm {

class UdpClientSession;

class SessionSocket {
 public:
  SessionSocket(SOCKET socket, bool isIPv4) : socket_(socket), isIPv4_(isIPv4) {}
  ~SessionSocket();
  SessionSocket(const SessionSocket&) = delete;
  SessionSocket& operator=(const SessionSocket&) = delete;

  SOCKET socket() const { return socket_; }
  bool isIPv4() const { return isIPv4_; }

  // Starts the read thread, which holds `session` and `self` until it ends.
  // False when the socket was retired already or no thread could be made.
  static bool startReader(const std::shared_ptr<SessionSocket>& self, std::shared_ptr<UdpClientSession> session);

  // Stops the reader (flag, then wake-up); closes the socket at once when no
  // reader runs, else leaves that to the reader as it ends.
  void retire();
  bool retired() const;

  // True when no reader runs any more (at once on the reader's own thread,
  // which cannot wait for itself); false when the time ran out.
  bool waitReaderEnded(DWORD milliseconds);

  // Datagrams received cut short (longer than the buffer) and dropped.
  uint64_t truncatedReceives() const { return truncatedReceives_.load(std::memory_order_relaxed); }

  struct Datagram {
    const uint8_t* data;
    size_t length;
  };
  // Sends the datagrams in order to one address: a run of equal-sized datagrams (a shorter
  // one may close it) as one segmented send, which the system sends one by one where it
  // cannot segment them (a segment larger than the path takes, no offload); the others one
  // per call. The number of datagrams sent; it stops at the first datagram that did not go
  // out, whose error is left in WSAGetLastError.
  size_t sendDatagrams(const Datagram* datagrams, size_t count, const sockaddr* to, int toLength);
  // The same for whole datagrams, skipping empty ones; false, with the size of the first that
  // did not leave in `failedSize` and its error in WSAGetLastError, when one failed.
  bool sendAll(const std::string* datagrams, size_t count, const sockaddr* to, int toLength, size_t* failedSize);

 private:
  static DWORD WINAPI readThread(LPVOID parameter);
  void readLoop(UdpClientSession& session);
  // One datagram into buffer: its length, or kNoDatagram (an error that says nothing about
  // the socket's future datagrams) or kReaderEnded. Waits when nothing is queued.
  static constexpr int kNoDatagram = -1;
  static constexpr int kReaderEnded = -2;
  // *segmentSize: the size of the datagrams the system joined into this one, else 0.
  int receive(UdpClientSession& session, std::vector<uint8_t>& buffer, SOCKADDR_STORAGE& from, DWORD* segmentSize);
  // Hands the datagram (each of the joined ones, in order) to the session.
  void handle(UdpClientSession& session, std::vector<uint8_t>& buffer, int length, DWORD segmentSize,
              const SOCKADDR_STORAGE& from);
  // Asks the system to join received datagrams, and finds WSARecvMsg to learn their size.
  void enableCoalescing(UdpClientSession& session);
  // Sends the run as one segmented send: the number of its datagrams that went out, fewer
  // when the system refused one (its error in WSAGetLastError when none went out).
  size_t sendRun(const Datagram* datagrams, size_t count, const sockaddr* to, int toLength);
  // Counts (and now and then logs) a datagram dropped because the system cut it short.
  void countTruncated(UdpClientSession& session);
  // A datagram is queued: the next receive does not wait.
  bool datagramWaiting() const;
  void readerEnded();
  void closeSocketLocked();

  mutable std::mutex mutex_;
  SOCKET socket_;
  const bool isIPv4_;
  bool readerRunning_ = false;
  bool retired_ = false;
  bool closed_ = false;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  // Set by the reader before its first receive.
  LPFN_WSARECVMSG recvMsg_ = nullptr;
  std::atomic<uint64_t> truncatedReceives_{0};
};

}  // namespace udpcomm
}  // namespace kiv
