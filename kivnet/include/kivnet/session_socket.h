// One socket of a session and the thread that reads it. A reader is stopped
// by a flag and a wake-up (the socket is shut down for receiving), never by
// closing the socket under it, and the socket is closed only once its reader
// has ended: a closed descriptor can then never be read by a late reader.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <mutex>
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

 private:
  static DWORD WINAPI readThread(LPVOID parameter);
  void readLoop(UdpClientSession& session);
  // One datagram into buffer: its length, or kNoDatagram (an error that says nothing about
  // the socket's future datagrams) or kReaderEnded. Waits when nothing is queued.
  static constexpr int kNoDatagram = -1;
  static constexpr int kReaderEnded = -2;
  int receive(UdpClientSession& session, std::vector<uint8_t>& buffer, SOCKADDR_STORAGE& from);
  void handle(UdpClientSession& session, std::vector<uint8_t>& buffer, int length, const SOCKADDR_STORAGE& from);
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
};

}  // namespace udpcomm
}  // namespace kiv
