/*
 * Opens a batch of received datagrams on a lane worker. run() strips the outer layer of each item,
 * looks up the session's keys and deciphers the channel packet, recording the outcome in the item
 * instead of throwing on a bad packet.
 */
#include "inbound_job.h"

#include <exception>
#include <memory>

#include "kivnet/channel_frame.h"
#include "kivnet/pack.h"

namespace servicepeer {

Datagram& InboundJob::append() {
  // Grows only when no earlier item can be reused. Growth may move the items, so a returned
  // reference must not be kept across another append().
  if (count_ == items_.size()) items_.emplace_back();
  return items_[count_++].datagram;
}

void InboundJob::run(size_t slot) {
  // A batch mostly holds one session's packets: its keys are looked up once.
  std::shared_ptr<ChannelKeys> keys;
  uint64_t keysOf = 0;
  for (size_t i = 0; i < count_; ++i) {
    ReceivedItem& item = items_[i];
    // Items are reused, so results from an earlier batch must be reset.
    item.open = ChannelOpen::NotTried;
    item.deliver = false;
    item.outer = openDatagramInPlace(item.datagram.bytes, item.offset, item.length);
    // A channel packet names its session in the 8 bytes after the channel byte.
    if (item.outer != OuterResult::Ok || item.datagram.bytes[item.offset] == 0 || item.length < 9) continue;
    const uint8_t* payload = reinterpret_cast<const uint8_t*>(item.datagram.bytes.data()) + item.offset + 1;
    item.outerId = kiv::loadBe64(payload);
    // A failed lookup leaves keys null, so the next packet looks up again even for the same id.
    if (!keys || keysOf != item.outerId) {
      keys = keys_.find(item.outerId);
      keysOf = item.outerId;
    }
    // The slot selects this worker's own cipher, and the shared_ptr keeps the keys alive if the
    // session is removed meanwhile.
    if (keys) openChannelPacket(item, keys->open[slot].cipher);
  }
}

void InboundJob::openChannelPacket(ReceivedItem& item, kiv::AesCbcCipher& cipher) {
  uint8_t* payload = reinterpret_cast<uint8_t*>(&item.datagram.bytes[item.offset + 1]);
  try {
    kiv::udpcomm::openClientChannelPayload(cipher, payload, item.length - 1, item.outerId, item.innerId, item.packet);
    item.open = ChannelOpen::Ok;
  } catch (kiv::PACKRETCODE) {
    item.open = ChannelOpen::Truncated;
  } catch (const std::exception& e) {
    item.open = ChannelOpen::Malformed;
    item.reason = e.what();
  }
}

}  // namespace servicepeer
