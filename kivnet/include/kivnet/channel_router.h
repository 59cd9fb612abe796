// The session's data-channel packets on the receiving side, once their
// datagrams are opened: routed by channel to plain delivery, the envelope of
// channel 3, the reliable channels 33 and 34 and the error-correcting channels
// 65 and 81; and what the reliable channels send of their own accord
// (retransmissions, window probes).
// Threads: whichever thread finishes a received batch, or a read thread;
// driveReliableOutput the resend thread.
// Lock: none of its own; the session's lock is held for every call but
// streamControlInput and driveReliableOutput, which take it. The receivers get
// their packets after the outermost holder releases it (SessionMutex::defer).
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kivnet/data_channels.h"
#include "kivnet/fec_channel.h"
#include "kivnet/session_context.h"
#include "kivnet/session_counter_set.h"

namespace kiv {
namespace udpcomm {

class ChannelRouter {
 public:
  // Sends bytes on a data channel (answers of the reliable and error-correcting channels).
  using SendChannel = std::function<bool(const std::string& bytes, uint8_t channel)>;

  ChannelRouter(SessionContext& context, DataChannels& channels, FecChannel& fec, SessionCounterSet& counters,
                SendChannel send);

  // A data channel's payload from `source`, opened already (`tried`: the open
  // was attempted, `opened`: it succeeded into `data`) or not (lock held).
  // `lent`: `data` stays in place until the caller's hold of the lock ends,
  // the outermost one (SessionMutex::heldOnce), so its receiver reads it there.
  void input(uint8_t channel, uint8_t* payload, size_t length, const SOCKADDR_IN& source, bool tried, bool opened,
             std::string& data, bool lent);
  // An opened packet on `channel`, lent as for input() or taken (lock held).
  void route(uint8_t channel, std::string& data, bool lent);
  // A datagram of the stream channel 34 (takes the lock).
  void streamControlInput(const std::string& data);
  // The reliable channels' retransmissions and window probes, once a tunnel
  // packet has been sent; the manager runs without the session's lock (its
  // own guards its tables).
  void driveReliableOutput();

 private:
  void reliableMessageInput(std::string& data);
  void fecInput(uint8_t channel, const std::string& data);
  // Hands the packet to the channel's receiver once the lock is released:
  // lent as for input(), or else taken.
  void deliverLater(uint8_t channel, std::string& packet, bool lent);

  SessionContext& context_;
  DataChannels& channels_;      // guarded by the session's lock (receiver bits atomic)
  FecChannel& fec_;             // its own lock
  SessionCounterSet& counters_; // atomic
  const SendChannel send_;      // fixed
};

}  // namespace udpcomm
}  // namespace kiv
