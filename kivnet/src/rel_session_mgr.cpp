/*
 * Routes segments from the server to the connection of their channel and turns the results into
 * packets for the application. Channel 0 is the control connection, whose messages are close
 * signals for other channels; any other id is looked up among the open streams. Closed ids are
 * remembered for a while, so that late segments do not each trigger another close signal. The
 * manager's mutex is taken before a connection's own, and that order has to be kept.
 */
#include "kivnet/rel_session_mgr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "kivnet/callback_log.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/signal_packet.h"

namespace kiv {

namespace {

std::shared_ptr<RelConnection> makeFixedConnection(uint64_t sessionId, const RelConnection::Clock& clock) {
  auto connection = std::make_shared<RelConnection>(sessionId, 0, clock);
  connection->setWindows(RelSessionMgr::kWindow, RelSessionMgr::kWindow, RelSessionMgr::kWindow);
  return connection;
}

}  // namespace

// The result travels as the payload of a message on the control connection, so the closed channel
// is named by this inner header and not by the outer one.
std::string makeCloseSegment(uint32_t channelId) {
  RelSegment segment;
  segment.conv = channelId;
  segment.cmd = kRelCmdClose;
  std::string bytes(kRelSegmentHeaderSize, '\0');
  encodeSegmentHeader(segment, reinterpret_cast<uint8_t*>(&bytes[0]));
  return bytes;
}

// Members are initialised in declaration order, so clock_ has to be declared before the two
// connections that are built from it.
RelSessionMgr::RelSessionMgr(uint64_t sessionId, RelConnection::Clock clock)
    : sessionId_(sessionId),
      clock_(std::move(clock)),
      channel34Conn_(makeFixedConnection(sessionId, clock_)),
      channel33Conn_(makeFixedConnection(sessionId, clock_)),
      mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {
  if (!mutex_) throw std::runtime_error("RelSessionMgr: cannot create its mutex");
  // Resends sooner on this connection: three later acknowledgements mark a segment as overtaken,
  // and the timeout may fall to 30 ms.
  channel33Conn_->setNoDelay(true, 3, 30);
}

// The last owner is going: nobody else can hold the mutex now; the members
// release the connections and close the mutex.
RelSessionMgr::~RelSessionMgr() = default;

void RelSessionMgr::setLogCallback(LogCallback callback) {
  MutexLock lock(mutex_);
  logCallback_ = callback;
  channel34Conn_->setLogCallback(callback);
  channel33Conn_->setLogCallback(callback);
}

void RelSessionMgr::log(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  vlogToCallback(logCallback_, format, args);
  va_end(args);
}

uint64_t RelSessionMgr::nowMs() const { return clock_ ? clock_() : GetTickCount64(); }

size_t RelSessionMgr::closedChannelCount() const {
  MutexLock lock(mutex_);
  return closedChannels_.size();
}

// Only the first header is read here, to choose the connection, which then checks that the
// remaining segments carry the same id. Returns -1 for an unreadable header or an unknown stream,
// otherwise 0, even if the connection rejects the datagram.
int RelSessionMgr::serverTcpInput(const std::string& datagram, DatagramList& application, DatagramList& out) {
  MutexLock lock(mutex_);
  RelSegment first;
  if (!decodeSegmentHeader(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(), first)) {
    log("drop invalid serverTcpInput data,size=%d\n", int(datagram.size()));
    return -1;
  }
  const uint32_t id = first.conv;
  log("serverTcpInput, channelId=%u,cmd=%d,dataSize=%d", id, int(first.cmd), int(first.len));

  DatagramList messages;
  bool closed = false;
  if (id != 0) {
    auto it = streams_.find(id);
    if (it == streams_.end()) {
      // The peer still sends on a stream that does not exist here, so it is told to close it.
      closeStream(id, out);
      return -1;
    }
    std::shared_ptr<RelConnection> stream = it->second;
    stream->input(datagram.data(), datagram.size(), messages, out, closed);
    // Data is forwarded before the stream is removed, so that the application gets the last bytes
    // ahead of the close packet. Removal also erases the address needed here.
    forwardMessages(stream->streamAddress(), messages, application);
    if (closed) {
      removeStream(id, application);
      log("channelId=%d LastFin, Close From Server", int(id));
      closeStream(id, out);
    }
    return 0;
  }

  channel34Conn_->input(datagram.data(), datagram.size(), messages, out, closed);
  readSignals(messages, application);
  return 0;
}

void RelSessionMgr::forwardMessages(const RelStreamAddress& address, const DatagramList& messages,
                                    DatagramList& application) {
  for (const std::string& message : messages) {
    // With a chunk size of 1000, a message of 2500 bytes becomes packets of 1000, 1000 and 500; an
    // empty message yields none.
    for (size_t offset = 0; offset < message.size(); offset += kChunkSize) {
      SignalPacket packet;
      packet.address = address;
      packet.type = SignalPacket::kTypeData;
      packet.data = message.substr(offset, kChunkSize);
      application.push_back(packet.encode());
    }
  }
}

// Each control message holds one header whose conv names the stream to remove. Unreadable messages
// and unknown ids are passed over without stopping the rest.
void RelSessionMgr::readSignals(const DatagramList& messages, DatagramList& application) {
  for (const std::string& message : messages) {
    RelSegment signal;
    if (!decodeSegmentHeader(reinterpret_cast<const uint8_t*>(message.data()), message.size(), signal)) {
      log("serverTcpInput, decode signalPacket Failed,closePacket=%d", int(message.size()));
      continue;
    }
    log("serverTcpInput, signal  closePacket,channelId=%u", signal.conv);
    if (streams_.count(signal.conv)) removeStream(signal.conv, application);
  }
}

// Tells the application and drops the stream from both maps, which must stay in step. The address
// is copied into the packet first, because it is also the key for the second erase.
void RelSessionMgr::removeStream(uint32_t channelId, DatagramList& application) {
  auto it = streams_.find(channelId);
  if (it == streams_.end()) return;
  SignalPacket packet;
  packet.address = it->second->streamAddress();
  packet.type = SignalPacket::kTypeClose;
  application.push_back(packet.encode());
  streamAddresses_.erase(packet.address);
  streams_.erase(it);
}

// Sends one close signal per remembered id. When too many signals are pending the id is not
// recorded, so a later segment of that channel tries again.
void RelSessionMgr::closeStream(uint32_t channelId, DatagramList& out) {
  if (closedChannels_.count(channelId)) return;
  // Close signals wait on the control connection until acknowledged; a peer
  // that opens streams and never acknowledges must not make them pile up.
  if (channel34Conn_->waitingSegments() >= kPendingClosesLimit) {
    log("serverTcpInput, channelId=%u not closed, %zu close signals unacknowledged", channelId,
        channel34Conn_->waitingSegments());
    return;
  }
  recordClosed(channelId);
  std::string signal = makeCloseSegment(channelId);
  channel34Conn_->send(signal.data(), int(signal.size()), out);
}

// The caller has checked that the id is not yet recorded. The map and the queue thus hold the same
// ids, and the front of the queue is the oldest map entry.
void RelSessionMgr::recordClosed(uint32_t channelId) {
  if (closedChannels_.size() >= kClosedChannelsLimit) {
    // Full: the oldest id goes first; a later segment of it is closed again.
    closedChannels_.erase(closedOrder_.front().second);
    closedOrder_.pop_front();
  }
  int64_t second = int64_t(nowMs() / 1000);
  closedChannels_.emplace(channelId, second);
  closedOrder_.emplace_back(second, channelId);
}

// Needs to be called periodically, as resends, window probes and the expiry of closed ids depend
// on it. Streams share the output list of the control connection.
void RelSessionMgr::update(DatagramList& channel34Out, DatagramList& channel33Out) {
  MutexLock lock(mutex_);
  for (auto& entry : streams_) entry.second->update(channel34Out);
  channel34Conn_->update(channel34Out);
  channel33Conn_->update(channel33Out);
  expireClosedChannels();
}

void RelSessionMgr::expireClosedChannels() {
  // Oldest first, so that one young id cannot hold older ones back.
  const int64_t now = int64_t(nowMs() / 1000);
  for (size_t removed = 0; removed < kClosedExpiriesPerPass && !closedOrder_.empty(); ++removed) {
    const auto& oldest = closedOrder_.front();
    // Entries are queued in the order they were closed, so the first one still too young ends the
    // pass. The cap on removals limits how long one update holds the mutex.
    if (now - oldest.first < kClosedHoldSeconds) break;
    closedChannels_.erase(oldest.second);
    closedOrder_.pop_front();
  }
}

}  // namespace kiv
