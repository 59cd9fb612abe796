// Opening a packet needs only the channel cipher, whose key is fixed for the
// session's life, so it mostly happens before the session's lock is taken.
// Routing runs under the lock; the receivers themselves run after it is
// released, so that writing a packet to the tunnel device never holds up the
// session's other threads.
#include "kivnet/channel_router.h"

#include "kivnet/channel_frame.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/rel_session_mgr.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr uint8_t kEnvelopeChannel = 3;
constexpr uint8_t kReliableMessageChannel = 33;
constexpr uint8_t kStreamControlChannel = 34;
constexpr uint8_t kFecChannelA = 65;
constexpr uint8_t kFecChannelB = 81;

}  // namespace

ChannelRouter::ChannelRouter(SessionContext& context, DataChannels& channels, FecChannel& fec,
                             SessionCounterSet& counters, SendChannel send)
    : context_(context), channels_(channels), fec_(fec), counters_(counters), send_(std::move(send)) {}

// The caller may already have opened the packet without the lock: `tried` says whether it did,
// `opened` how that went, and `data` then holds the plain text. With `tried` false, `opened` is
// ignored and `payload` is opened here. `lent` is only passed along, to choose how deliverLater
// hands the data over.
void ChannelRouter::input(uint8_t channel, uint8_t* payload, size_t length, const SOCKADDR_IN& source, bool tried,
                          bool opened, std::string& data, bool lent) {
  if (context_.destroyed) return;
  if (!channels_.at(channel)) {
    context_.log.logDrop(context_.nowMs(), "handleRcvedUdpPacket drop invalid datachannel , channelid=%d\n", int(channel));
    counters_.droppedNoChannel.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // The seal under the session key is what vouches for the packet, as for
  // sealed control packets from another address.
  if (!context_.sockets.fromServer(source)) {
    // Only logged and counted: the packet goes on, and whether it opens decides if it is dropped.
    context_.log.logDrop(context_.nowMs(), "drop data from invalid server\n");
    counters_.foreignSourceSeen.fetch_add(1, std::memory_order_relaxed);
  }
  // Installed between the look at the bits and the lock: opened now, under the lock.
  if (!tried) opened = context_.keys.openChannel(payload, length, data);
  if (!opened) {
    context_.log.logDrop(context_.nowMs(), "drop channel data after the session ended, channelId=%d\n", int(channel));
    counters_.droppedChannelData.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  context_.log.log("recv channelData, channelId=%d,size=%d", int(channel), int(data.size()));
  route(channel, data, lent);
}

// Runs once for a plain packet and a second time for an envelope's content, so the checks here
// also cover a channel id that came from inside the packet and that input has not looked at.
void ChannelRouter::route(uint8_t channel, std::string& data, bool lent) {
  if (context_.sessionId == 0) {
    counters_.droppedChannelData.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!channels_.at(channel)) {
    context_.log.logDrop(context_.nowMs(), "btpChannelInput drop invalid datachannel , channelid=%d\n", int(channel));
    counters_.droppedNoChannel.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  switch (channel) {
    case kEnvelopeChannel: {
      // The first byte of an envelope names the inner channel: bytes 33, 7, 9 become 7, 9 on
      // channel 33. An empty envelope counts as naming channel 3, which is refused just like an
      // envelope within an envelope, so the recursion ends after one step.
      uint8_t inner = data.empty() ? kEnvelopeChannel : uint8_t(data[0]);
      if (inner == kEnvelopeChannel) {
        counters_.droppedChannelData.fetch_add(1, std::memory_order_relaxed);
        return;
      }
      data.erase(0, 1);
      route(inner, data, lent);
      return;
    }
    case kReliableMessageChannel:
      reliableMessageInput(data);
      return;
    case kStreamControlChannel:
      if (!channels_.relSessionMgr()) {
        counters_.droppedChannelData.fetch_add(1, std::memory_order_relaxed);
        return;
      }
      // Exceptions raised by one message stop here and do not unwind through the callers of route.
      try {
        streamControlInput(data);
      } catch (const KivException& e) {
        context_.log.logDrop(context_.nowMs(), "BTPChannel Input Throw KivException: %s \n", e.what());
      } catch (...) {
        context_.log.logDrop(context_.nowMs(), "BTPChannel Input Throw Unkown Exception\n");
      }
      return;
    case kFecChannelA:
    case kFecChannelB:
      fecInput(channel, data);
      return;
    default:
      deliverLater(channel, data, lent);
      return;
  }
}

void ChannelRouter::reliableMessageInput(std::string& data) {
  std::shared_ptr<RelSessionMgr> manager = channels_.relSessionMgr();
  if (!manager) {
    counters_.droppedChannelData.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  RelSessionMgr::DatagramList messages;
  RelSessionMgr::DatagramList out;
  bool closed = false;
  int result;
  {
    // The manager's lock covers only the parsing; the results wait in local lists and are queued
    // and sent after it is released.
    MutexLock managerLock(manager->mutex());
    result = manager->channel33Connection()->input(data.data(), data.size(), messages, out, closed);
  }
  // A negative result is only counted: whatever input put in the lists still goes out.
  if (result < 0) counters_.droppedChannelData.fetch_add(1, std::memory_order_relaxed);
  for (std::string& message : messages) deliverLater(kReliableMessageChannel, message, false);
  for (const std::string& datagram : out) send_(datagram, kReliableMessageChannel);
}

void ChannelRouter::streamControlInput(const std::string& data) {
  // Routing already runs under this lock, so the mutex must allow its holder to lock it again.
  SessionLock lock(context_.mutex);
  std::shared_ptr<RelSessionMgr> manager = channels_.relSessionMgr();
  if (!manager) {
    context_.log.logDrop(context_.nowMs(), "serverTcpInput, size=%zu, no stream manager, dropped\n", data.size());
    counters_.droppedChannelData.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  RelSessionMgr::DatagramList application;
  RelSessionMgr::DatagramList out;
  // Taken after the session's lock; taking the two in the opposite order elsewhere could deadlock.
  // It is declared after `manager`, so it is released before that reference is dropped, and it
  // stays held through both loops below.
  MutexLock managerLock(manager->mutex());
  manager->serverTcpInput(data, application, out);
  for (std::string& message : application) deliverLater(kStreamControlChannel, message, false);
  for (const std::string& datagram : out) send_(datagram, kStreamControlChannel);
}

// Holds the session's lock just long enough to check the state and copy the manager's pointer.
// That reference keeps the manager alive through the update and the sends, even if the channels
// let go of it meanwhile.
void ChannelRouter::driveReliableOutput() {
  std::shared_ptr<RelSessionMgr> manager;
  {
    SessionLock lock(context_.mutex);
    if (!channels_.active() || context_.destroyed || context_.sessionId == 0) return;
    manager = channels_.relSessionMgr();
  }
  if (!manager) return;
  RelSessionMgr::DatagramList channel34Out;
  RelSessionMgr::DatagramList channel33Out;
  manager->update(channel34Out, channel33Out);
  for (const std::string& datagram : channel34Out) send_(datagram, kStreamControlChannel);
  for (const std::string& datagram : channel33Out) send_(datagram, kReliableMessageChannel);
}

void ChannelRouter::fecInput(uint8_t channel, const std::string& data) {
  std::vector<std::string> decoded;
  std::vector<std::string> out;
  fec_.input(data, decoded, out);
  // One input may yield no packets or several in either list. Those to send go out on the channel
  // the input came from, before the decoded ones are queued.
  for (const std::string& packet : out) send_(packet, channel);
  for (std::string& packet : decoded) deliverLater(channel, packet, false);
}

void ChannelRouter::deliverLater(uint8_t channel, std::string& packet, bool lent) {
  std::shared_ptr<KivDataChannelBase> receiver = channels_.at(channel);
  if (!receiver) {
    counters_.droppedNoChannel.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Strings from the local lists in this class come with `lent` false, because they end with the
  // calling method and have to be moved out.
  if (lent)
    context_.mutex.deferLentDelivery(std::move(receiver), int(channel), packet);
  else
    context_.mutex.deferDelivery(std::move(receiver), int(channel), std::move(packet));
}

}  // namespace udpcomm
}  // namespace kiv
