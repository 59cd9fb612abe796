// One batch of datagrams read from the peer's socket, on the inbound lane:
// run() deciphers the outer layer of each and opens the data-channel packets
// of known sessions, beside the lane's other batches; finish() hands the
// batch, in the order it was read, to the owner (the engine's control logic
// and the channel receiver). Buffers stay with the job and are reused when
// the lane gives it back as a spare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "channel_key_table.h"
#include "datagram_codec.h"
#include "fault_lane.h"
#include "kivnet/ordered_lane.h"

namespace servicepeer {

enum class ChannelOpen {
  NotTried,  // a control packet, or no session held the id when the batch ran
  Ok,
  Truncated,
  Malformed,
};

struct ReceivedItem {
  Datagram datagram;  // deciphered in place by run()
  OuterResult outer = OuterResult::NotOurs;
  size_t offset = 0;  // the channel byte and payload inside datagram.bytes
  size_t length = 0;
  ChannelOpen open = ChannelOpen::NotTried;
  uint64_t outerId = 0;
  uint64_t innerId = 0;
  std::string packet;  // the opened data-channel packet
  std::string reason;  // why it was malformed
  // Set by the engine: the packet goes to the channel receiver.
  bool deliver = false;
};

class InboundJob : public kiv::OrderedLane::Job {
 public:
  using Finish = void (*)(void* owner, InboundJob& job);
  InboundJob(const ChannelKeyTable& keys, Finish finish, void* owner) : keys_(keys), finish_(finish), owner_(owner) {}

  // Room for one more datagram (its buffer kept from earlier batches).
  Datagram& append();
  void dropLast() { --count_; }
  void clear() { count_ = 0; }
  size_t size() const { return count_; }
  ReceivedItem& operator[](size_t i) { return items_[i]; }

  void run(size_t slot) override;
  void finish() override { finish_(owner_, *this); }

  // Opens the item's data-channel payload (deciphered in place) under `cipher`.
  static void openChannelPacket(ReceivedItem& item, kiv::AesCbcCipher& cipher);

 private:

  const ChannelKeyTable& keys_;
  Finish finish_;
  void* owner_;
  std::vector<ReceivedItem> items_;
  size_t count_ = 0;
};

}  // namespace servicepeer
