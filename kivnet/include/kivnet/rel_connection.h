// One reliable, ordered message stream over the unreliable datagrams of a
// data channel: messages are cut into numbered segments, retransmitted on
// time-out or duplicate acknowledgements, acknowledged, reordered and joined
// again on the other side.
//
// It never touches a socket. Whatever it has to send is appended to the list
// the caller passes; the caller sends each entry as one datagram on the
// connection's channel. The caller also drives time: update() every few tens
// of milliseconds retransmits and probes.
//
// The parts it coordinates: RelSendBuffer (numbering, windows, resends),
// RelReceiveBuffer (reordering, whole messages), RelRttEstimator (time-out),
// RelWindowProbe (zero-window probing).
//
// Thread: input on a socket reader, update on the resend thread, send on the
// reader of the stream manager's input. Every public operation takes mutex_
// (recursive) for its whole run; the parts have no lock of their own. Lock
// order: the session's mutex, the stream manager's, then this one (a leaf).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "handles/scoped_handle.h"
#include "kivnet/rel_receive_buffer.h"
#include "kivnet/rel_rtt_estimator.h"
#include "kivnet/rel_segment.h"
#include "kivnet/rel_send_buffer.h"
#include "kivnet/rel_window_probe.h"

namespace kiv {

// Where a stream's packets belong on the application's side; four values
// agreed with the server, all 0 unless set.
struct RelStreamAddress {
  uint32_t first = 0;
  uint32_t second = 0;
  uint16_t third = 0;
  uint16_t fourth = 0;

  bool operator<(const RelStreamAddress& other) const;
  bool operator==(const RelStreamAddress& other) const;
};

class RelConnection {
 public:
  using LogCallback = std::function<void(const std::string&)>;
  // Milliseconds that never go backwards.
  using Clock = std::function<uint64_t()>;
  using DatagramList = std::vector<std::string>;

  static constexpr int kDeadTransmissions = int(RelSendBuffer::kDeadTransmissions);
  static constexpr int kMaxFragments = 255;

  // An empty clock means the system's monotonic millisecond clock.
  RelConnection(uint64_t sessionId, uint32_t channelId, Clock clock = nullptr);
  virtual ~RelConnection();
  RelConnection(const RelConnection&) = delete;
  RelConnection& operator=(const RelConnection&) = delete;

  // Queues one message and sends what the windows allow. -1 for a negative
  // length or a dead connection, -2 for more than 255 fragments, else 0.
  int send(const char* data, int length, DatagramList& out);
  // Applies one received datagram: acknowledgements and window answers go to
  // `out`, whole messages that became available to `delivered`. `closed`
  // becomes true once the peer has closed and nothing is left to exchange.
  // 0, -1 (undecodable: nothing applied) or -3 (unknown command).
  int input(const char* datagram, size_t size, DatagramList& delivered, DatagramList& out, bool& closed);
  // Takes one whole message: its byte count, -1 when nothing is queued, -2
  // while the first message is incomplete.
  int recv(std::string& message);
  // The periodic step: retransmissions and window probes.
  void update(DatagramList& out);

  void setLogCallback(LogCallback callback);
  void setWindows(uint32_t sendWindow, uint32_t receiveWindow, uint32_t remoteWindow);
  // The faster retransmission profile: a fixed floor instead of half the
  // time-out, and a fast resend after `fastResend` later acknowledgements.
  void setNoDelay(bool nodelay, uint32_t fastResend, int32_t minRto);

  // Segments queued or sent and not yet acknowledged.
  size_t waitingSegments() const;

  uint64_t sessionId() const { return sessionId_; }
  uint32_t channelId() const { return channelId_; }
  RelStreamAddress streamAddress() const;
  void setStreamAddress(const RelStreamAddress& address);

 private:
  friend class RelConnectionInspector;  // tests
  friend void relLog(const RelConnection* owner, int level, const char* format, ...);

  uint64_t now() const;
  std::string controlSegment(uint8_t cmd, uint32_t sn) const;

  void flush(DatagramList& out);
  void flushControl(DatagramList& out);
  void transmit(RelSegment& segment, uint16_t wnd, DatagramList& out);
  int decodeSegments(const char* datagram, size_t size, std::vector<RelSegment>& list);
  void handleAck(uint32_t sn);
  void sendAck(uint32_t sn, DatagramList& out);
  int takeMessage(std::string& message);

  // Set at construction and never changed.
  const uint64_t sessionId_;
  const uint32_t channelId_;
  const Clock clock_;
  const uint32_t mss_ = 1420;  // data bytes of one segment (1438-byte datagrams)
  const ScopedHandle mutex_;

  RelStreamAddress streamAddress_;  // guarded by mutex_
  LogCallback logCallback_;         // guarded by mutex_
  bool closed_ = false;             // guarded by mutex_
  uint64_t currentMs_ = 0;          // guarded by mutex_
  RelSendBuffer send_;              // guarded by mutex_
  RelReceiveBuffer receive_;        // guarded by mutex_
  RelRttEstimator rtt_;             // guarded by mutex_
  RelWindowProbe probe_;            // guarded by mutex_
};

// Formats one line (cut at 1024 bytes) for the owner's log callback; nothing
// when it has none. The level is carried for callers and not used.
void relLog(const RelConnection* owner, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace kiv
