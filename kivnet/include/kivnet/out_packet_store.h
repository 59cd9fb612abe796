// The control packets a session sent and keeps until the server acknowledges
// them: the store by seqId, the fragments of each request, the packets held
// back by the in-flight cap, and the byte counts of both. It sends through
// the session (a failed send may end the session, which clears the store
// under the caller's feet: every loop here looks again after a send). Its
// waits are the session's retransmission time (`SessionTiming`), and the
// acknowledgements of packets it sent once are the samples of the round trip.
//
// Thread: any thread, always with the session's lock held, which guards every
// field. It takes no lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kivnet/out_packet.h"
#include "kivnet/session_log.h"
#include "kivnet/session_timing.h"

namespace kiv {
namespace udpcomm {

// Bytes of stored packets sent and not yet acknowledged, beyond which new
// packets are held back.
constexpr int kBytesInFlightCap = 524288;

class OutPacketStore {
 public:
  // Sends stored packets in their order, together where the system allows;
  // false when one did not leave. With endSessionOnError a failed send ends
  // the session.
  using Sender = std::function<bool(const std::string* const* packets, size_t count, bool endSessionOnError)>;

  // What one resend pass needs of the session.
  struct ResendRound {
    uint64_t now = 0;  // ms
    int budget = 0;    // bytes
    bool connected = false;
    std::string connTag;
    // Giving up a packet of this connection ends the session.
    bool mayDeclareDead = false;
    std::string host;
    int port = 0;
  };

  OutPacketStore(Sender send, SessionLog& log) : send_(std::move(send)), log_(log) {}

  static SUdpOutMsgData makeRecord(uint64_t sessionId, const std::string& connTag, uint32_t seqId, uint32_t reqId,
                                   std::string packet, bool fragment, uint64_t nowMs);

  // Stores and sends at once; resent after a retransmission time without an
  // acknowledgement.
  void save(SUdpOutMsgData record, uint64_t nowMs, const SessionTiming& timing);
  // Stores a request's packets, sending what the in-flight cap lets through.
  void saveArray(uint32_t reqId, std::vector<SUdpOutMsgData>& records, uint64_t nowMs, const SessionTiming& timing,
                 uint64_t sessionId);
  // The packet numbered `id`, or every fragment of the request `id`.
  void eraseRequest(uint32_t id);
  void clear();
  // The acknowledgement fields of a received packet: what they name leaves
  // the store (the latest of them sent once is a sample of the round trip),
  // what is older is due again, held-back packets go out.
  void acknowledge(const std::string& fields, uint64_t headerSessionId, uint64_t nowMs, SessionTiming& timing,
                   bool connected);
  // One resend pass; true when the session must end (a send failed, or a
  // packet of this connection was given up too late in its life). Each
  // packet sent again backs off; one whose only send waited in vain raises
  // the retransmission time of the packets after it.
  bool resend(const ResendRound& round, SessionTiming& timing);
  size_t size() const { return packets_.size(); }

 private:
  using Packets = std::map<uint32_t, SUdpOutMsgData>;
  void remove(Packets::iterator it);
  // Removes what the range names; `sampleMs` becomes the shortest time from
  // the only send of a packet it names to now, where that is shorter.
  void acknowledgeRange(uint32_t begin, uint32_t end, uint64_t headerSessionId, uint64_t nowMs, uint64_t& sampleMs);
  void removeAcknowledged(Packets::iterator it, uint64_t nowMs, uint64_t& sampleMs);
  // Accounts a held-back packet as sent (before its send count moves).
  void markSent(SUdpOutMsgData& record);
  void releaseHeld(uint64_t nowMs, const SessionTiming& timing, bool connected);

  Sender send_;
  SessionLog& log_;
  Packets packets_;                                   // guarded by the session's lock
  std::map<uint32_t, std::set<uint32_t>> fragments_;  // guarded by the session's lock
  std::set<uint32_t> heldBack_;                       // guarded by the session's lock
  int bytesInFlight_ = 0;                             // guarded by the session's lock
  int bytesSent_ = 0;                                 // guarded by the session's lock
};

}  // namespace udpcomm
}  // namespace kiv
