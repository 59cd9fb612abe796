/*
 * Lets clients that have logged in through a ServicePeer exchange tunnel packets with a sink. A
 * login call creates or updates the session's record; after that, packets from the peer are sorted
 * by channel number, either to the sink or into that session's own protocol state, and outgoing
 * packets take one of five downlink forms. The public class forwards to a shared Impl, which the
 * peer's handlers reach through weak pointers. One mutex guards sessions and settings, and a
 * second one guards the start and stop of a ticker thread that drives the timed work. Nothing
 * arrives until attach() has registered the handlers.
 */
#include "servicepeer/tunnel_access_server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "kivnet/rel_session_mgr.h"
#include "message_bytes.h"
#include "servicepeer/service_peer.h"
#include "tunnel_session.h"
#include "udplogin.pb.h"

namespace servicepeer {

namespace {

constexpr uint8_t kTunnelChannel = 1;
// Used for sending only: a packet that arrives on this channel falls to the default case of
// onChannelPacket and is counted as dropped.
constexpr uint8_t kEnvelopeChannel = 3;
constexpr uint8_t kReliableChannel = 33;
constexpr uint8_t kStreamControlChannel = 34;
constexpr uint8_t kFecChannelA = 65;
constexpr uint8_t kFecChannelB = 81;
// openStream narrows this to 16 bits for the segment header, so it has to stay below 65536.
constexpr uint32_t kWindow = kiv::RelSessionMgr::kWindow;
// Sessions the peer has forgotten are looked for this often.
constexpr uint64_t kPruneIntervalMs = 1000;

// A steady clock, so that setting the system time neither delays nor hastens flushing and pruning.
uint64_t monotonicMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string hostOf(const std::string& hostPort) { return hostPort.substr(0, hostPort.rfind(':')); }

bool isFecChannel(uint8_t channel) { return channel == kFecChannelA || channel == kFecChannelB; }

}  // namespace

TunnelSession::TunnelSession(uint64_t sessionId)
    : reliable(std::make_unique<kiv::RelConnection>(sessionId, 0)),
      control(std::make_unique<kiv::RelConnection>(sessionId, 0)) {
  stats.sessionId = sessionId;
  // The client's own profiles for the two channels.
  reliable->setWindows(kWindow, kWindow, kWindow);
  // Only the reliable connection gets these timing settings; the control connection keeps what its
  // constructor gave it.
  reliable->setNoDelay(true, 3, 30);
  control->setWindows(kWindow, kWindow, kWindow);
}

// Has to be owned by a shared_ptr, because attach() calls shared_from_this(), which throws
// otherwise.
class TunnelAccessServer::Impl : public std::enable_shared_from_this<TunnelAccessServer::Impl> {
 public:
  Impl(ServicePeer& peer, AccountStore& store, TunnelAccessOptions options)
      : peer_(peer), store_(store), options_(std::move(options)) {}

  // Destroying a joinable std::thread would end the process, so the ticker is joined here in case
  // detach() was not called.
  ~Impl() { stopTicking(); }

  // May be called again, also after detach(): the handlers are registered anew, logins are
  // accepted, and a ticker is started if none runs.
  void attach() {
    // A strong pointer inside the handlers would keep this object alive for as long as the peer
    // holds them.
    std::weak_ptr<Impl> weak = shared_from_this();
    peer_.registerHandler("qauth", [weak](const CallContext& context, const std::string& param) {
      auto self = weak.lock();
      return self ? self->onLogin(context, param) : CallReply::failure("no tunnel access server");
    });
    peer_.registerHandler(".ping", [weak](const CallContext& context, const std::string&) {
      if (auto self = weak.lock()) self->onPing(context);
      return CallReply::none();
    });
    peer_.setChannelReceiver([weak](uint64_t sessionId, uint8_t channel, const std::string& packet) {
      if (auto self = weak.lock()) self->onChannelPacket(sessionId, channel, packet);
    });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      attached_ = true;
    }
    std::lock_guard<std::mutex> control(tickMutex_);
    // Assigning to a joinable std::thread would end the process, so a running ticker is left as it
    // is.
    if (ticker_.joinable()) return;
    stopping_ = false;
    // The raw pointer is enough, since ~Impl joins the thread before the members are destroyed.
    ticker_ = std::thread([this] { tickLoop(); });
  }

  // The ticker is stopped before mutex_ is taken: tick() needs that mutex, so joining under it
  // would hang. The sessions stay in the map, and their counters can still be read afterwards.
  void detach() {
    stopTicking();
    std::lock_guard<std::mutex> lock(mutex_);
    attached_ = false;
  }

  void setSink(TunnelSink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
  }

  void setDownlink(Downlink downlink) {
    std::lock_guard<std::mutex> lock(mutex_);
    downlink_ = downlink;
  }

  // The filter receives a shard's group and index and returns false to withhold it. It runs with
  // mutex_ held, so it must not call back into this server.
  void setFecShardFilter(std::function<bool(uint16_t, uint16_t)> keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    fecFilter_ = std::move(keep);
  }

  // Sends in the form chosen by setDownlink. Returns false for a session that is unknown or not
  // logged in, and when the chosen form refuses the packet.
  bool sendTunnelPacket(uint64_t sessionId, const std::string& packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    TunnelSession* s = loggedIn(sessionId);
    if (!s) return false;
    bool sent = false;
    switch (downlink_) {
      case Downlink::Plain: sent = plain(*s, kTunnelChannel, packet); break;
      case Downlink::Envelope: sent = enveloped(*s, kTunnelChannel, packet); break;
      case Downlink::Fec65: sent = fec(*s, kFecChannelA, packet); break;
      case Downlink::Fec81: sent = fec(*s, kFecChannelB, packet); break;
      case Downlink::Reliable: sent = reliable(*s, packet); break;
    }
    if (sent) ++s->stats.packetsOut;
    return sent;
  }

  // Returns how many packets were accepted. Outside the plain downlink a refused packet does not
  // stop the others: of three packets with the second too long for the FEC sender, two are sent
  // and the result is 2.
  size_t sendTunnelPackets(uint64_t sessionId, const std::vector<std::string>& packets) {
    std::unique_lock<std::mutex> lock(mutex_);
    TunnelSession* s = loggedIn(sessionId);
    if (!s) return 0;
    size_t sent = 0;
    if (downlink_ == Downlink::Plain) {
      // The plain downlink hands them all to the peer's send lane with one call, without this
      // lock: the lane may wait for a worker that is delivering received packets, and that
      // delivery takes this lock.
      lock.unlock();
      sent = peer_.sendChannelData(sessionId, kTunnelChannel, packets);
      lock.lock();
      // The session may have been closed or pruned while the lock was open, so the old pointer can
      // dangle and is looked up again. If it is gone, the count is still returned but there are no
      // counters to update.
      s = loggedIn(sessionId);
      if (!s) return sent;
    } else {
      for (const std::string& packet : packets) {
        bool ok = false;
        switch (downlink_) {
          case Downlink::Envelope: ok = enveloped(*s, kTunnelChannel, packet); break;
          case Downlink::Fec65: ok = fec(*s, kFecChannelA, packet); break;
          case Downlink::Fec81: ok = fec(*s, kFecChannelB, packet); break;
          case Downlink::Reliable: ok = reliable(*s, packet); break;
          case Downlink::Plain: break;
        }
        if (ok) ++sent;
      }
    }
    s->stats.packetsOut += sent;
    return sent;
  }

  // Each of these under the lock, for a logged-in session.
  template <typename Send>
  bool withSession(uint64_t sessionId, Send send) {
    // The callback runs with mutex_ held, which keeps the session alive during the call. The mutex
    // is not recursive, so the callback must use the unlocked helpers below and not the public
    // methods.
    std::lock_guard<std::mutex> lock(mutex_);
    TunnelSession* s = loggedIn(sessionId);
    return s != nullptr && send(*s);
  }

  bool plain(TunnelSession& s, uint8_t channel, const std::string& packet) {
    return peer_.sendChannelData(s.stats.sessionId, channel, packet);
  }

  // Puts the inner channel number in front as a single byte: 1400 bytes for channel 1 become 1401
  // bytes starting with 0x01.
  bool enveloped(TunnelSession& s, uint8_t inner, const std::string& packet) {
    std::string envelope;
    envelope.reserve(1 + packet.size());
    envelope.push_back(char(inner));
    envelope += packet;
    return peer_.sendChannelData(s.stats.sessionId, kEnvelopeChannel, envelope);
  }

  // Gives the packet to the session's shard sender and sends the shards it returns. True means
  // that the sender took the packet; shards withheld by the filter or refused by the peer do not
  // change the result.
  bool fec(TunnelSession& s, uint8_t channel, const std::string& packet) {
    if (!isFecChannel(channel) || packet.size() > FecSender::kMaxMessage) return false;
    FecLink& link = s.fec;
    std::vector<std::string> shards;
    // The open group belongs to the other channel, so it is finished there first. Going from 65 to
    // 81, the flushed shards still leave on 65, which is why link.channel changes only afterwards.
    if (link.sender.groupOpen() && link.channel != channel) {
      link.sender.flush(shards);
      sendShards(s.stats.sessionId, link.channel, shards);
      shards.clear();
    }
    link.channel = channel;
    link.sender.send(packet, shards);
    // Each packet restarts the flush delay, so tick() closes a group only after a pause in
    // sending.
    link.lastSendMs = monotonicMs();
    sendShards(s.stats.sessionId, channel, shards);
    return true;
  }

  // Sends at once what the connection releases now; further datagrams come out of tick() and
  // reliableInput(). True means that the connection took the message, not that the client has it.
  bool reliable(TunnelSession& s, const std::string& message) {
    std::vector<std::string> out;
    if (s.reliable->send(message.data(), int(message.size()), out) < 0) return false;
    for (const std::string& datagram : out) peer_.sendChannelData(s.stats.sessionId, kReliableChannel, datagram);
    return true;
  }

  // Builds one data segment by hand, with the stream id as its conversation number, and gives it
  // straight to the peer. It bypasses the control connection, so tick() does not send it again if
  // it is lost.
  bool openStream(TunnelSession& s, uint32_t streamId, const std::string& data) {
    // The length is written as 16 bits: 65535 bytes still fit, while 65536 would be stored as 0.
    if (streamId == 0 || data.size() > 0xFFFF) return false;
    kiv::RelSegment segment;
    segment.conv = streamId;
    segment.cmd = kiv::kRelCmdData;
    segment.wnd = uint16_t(kWindow);
    segment.len = uint16_t(data.size());
    std::string datagram(kiv::kRelSegmentHeaderSize, '\0');
    kiv::encodeSegmentHeader(segment, reinterpret_cast<uint8_t*>(&datagram[0]));
    datagram += data;
    return peer_.sendChannelData(s.stats.sessionId, kStreamControlChannel, datagram);
  }

  // Unlike openStream, this wraps the close segment as a message of the control connection, so the
  // datagrams that carry it are numbered and driven by that connection's own state.
  bool streamClose(TunnelSession& s, uint32_t streamId) {
    std::string signal = kiv::makeCloseSegment(streamId);
    std::vector<std::string> out;
    if (s.control->send(signal.data(), int(signal.size()), out) < 0) return false;
    for (const std::string& datagram : out) peer_.sendChannelData(s.stats.sessionId, kStreamControlChannel, datagram);
    return true;
  }

  // Forgets the session here first and calls the peer after mutex_ is released. An id without a
  // record is still passed on, and the result is the peer's answer alone.
  bool closeSession(uint64_t sessionId) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sessions_.erase(sessionId);
      if (latestLoggedIn_ == sessionId) latestLoggedIn_ = 0;
    }
    return peer_.closeSession(sessionId);
  }

  // Returns copies in ascending order of session id, the order of the map.
  std::vector<TunnelSessionStats> sessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TunnelSessionStats> out;
    for (const auto& entry : sessions_) out.push_back(statsOf(*entry.second));
    return out;
  }

  std::optional<TunnelSessionStats> session(uint64_t sessionId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return std::nullopt;
    return statsOf(*it->second);
  }

  // 0 means that no login has succeeded yet, or that the session of the latest one has been closed
  // or pruned; an earlier login does not take its place.
  uint64_t latestLoggedInSession() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latestLoggedIn_;
  }

  std::vector<LoginRecord> logins() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logins_;
  }

 private:
  // Wall-clock time for the account check, unlike monotonicMs(). A caller can supply its own clock
  // through the options.
  int64_t nowSeconds() const {
    return options_.nowSeconds ? options_.nowSeconds() : int64_t(std::time(nullptr));
  }

  // The caller holds mutex_, and the pointer is good only until it is released. Inserting other
  // sessions does not move a record, since the map owns each through a unique_ptr.
  TunnelSession* find(uint64_t sessionId) {
    auto it = sessions_.find(sessionId);
    return it == sessions_.end() ? nullptr : it->second.get();
  }

  // A refused login leaves a record too, so finding one is not enough.
  TunnelSession* loggedIn(uint64_t sessionId) {
    TunnelSession* s = find(sessionId);
    return s != nullptr && s->stats.loggedIn ? s : nullptr;
  }

  // The queue lengths and shard counts live in the connections and the sender, so they are read
  // when the copy is made.
  static TunnelSessionStats statsOf(const TunnelSession& s) {
    TunnelSessionStats stats = s.stats;
    stats.reliableWaiting = s.reliable->waitingSegments();
    stats.controlWaiting = s.control->waitingSegments();
    stats.fecDataShards = s.fec.sender.dataShards();
    stats.fecParityShards = s.fec.sender.parityShards();
    return stats;
  }

  // A request that parses gets a regular response even when the login is refused; the ret field
  // tells the client. Only an unreadable request or a detached server yields a failure reply.
  CallReply onLogin(const CallContext& context, const std::string& param) {
    com::kiv::im::proto::DevUserLoginRequest request;
    if (!request.ParseFromString(param)) return CallReply::failure("bad login request");
    int32_t ret = store_.accessLoginRet(request.uid(), request.token(), nowSeconds());
    com::kiv::im::proto::DevUserLoginResponse response;
    response.set_ret(ret);
    response.set_accesssrv("udp://" + peer_.address() + ":" + std::to_string(peer_.port()));
    response.set_externip(hostOf(context.clientAddress));
    response.set_ipcountry(options_.ipCountry);
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested under the lock that detach() also takes, so a login overtaken by detach() adds
    // neither a session nor a login record.
    if (!attached_) return CallReply::failure("no tunnel access server");
    auto& slot = sessions_[context.sessionId];
    // A repeated login on the same session keeps its connections, FEC state and counters; only the
    // user and the result below are replaced.
    if (!slot) slot = std::make_unique<TunnelSession>(context.sessionId);
    slot->stats.uid = request.uid();
    slot->stats.loginRet = ret;
    // A refused login also withdraws the access that an earlier one on this session had gained.
    slot->stats.loggedIn = ret == 0;
    if (ret == 0) latestLoggedIn_ = context.sessionId;
    logins_.push_back(LoginRecord{context.sessionId, request.uid(), request.token(), request.seq(), ret});
    return CallReply::response(serializeMessage(response));
  }

  // Pings before the first login have no record to count them and are ignored.
  void onPing(const CallContext& context) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (TunnelSession* s = find(context.sessionId)) ++s->stats.pings;
  }

  // Handles protocol traffic under the lock and lets only tunnel packets through to the sink.
  void onChannelPacket(uint64_t sessionId, uint8_t channel, const std::string& packet) {
    TunnelSink sink;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      TunnelSession* s = attached_ ? find(sessionId) : nullptr;
      if (!s) return;
      switch (channel) {
        case kTunnelChannel:
          if (!s->stats.loggedIn || !sink_) {
            ++s->stats.droppedIn;
            return;
          }
          ++s->stats.packetsIn;
          // Copied so that it can be called after the lock is released: a sink such as echoSink
          // calls sendTunnelPacket, which takes mutex_ again and would hang.
          sink = sink_;
          break;
        case kReliableChannel: reliableInput(*s, packet); return;
        case kStreamControlChannel: controlInput(*s, packet); return;
        case kFecChannelA:
        case kFecChannelB: lossReportInput(*s, channel, packet); return;
        default: ++s->stats.droppedIn; return;
      }
    }
    sink(sessionId, packet);
  }

  // The client sends acknowledgements (and window answers) on channel 33;
  // it never sends messages there.
  void reliableInput(TunnelSession& s, const std::string& datagram) {
    std::vector<std::string> messages, out;
    bool closed = false;
    // A negative result only raises the drop counter; whatever the connection put into out is sent
    // either way. The received messages are ignored.
    if (s.reliable->input(datagram.data(), datagram.size(), messages, out, closed) < 0) ++s.stats.droppedIn;
    for (const std::string& d : out) peer_.sendChannelData(s.stats.sessionId, kReliableChannel, d);
  }

  // Channel 34 from the client: acknowledgements of our control messages and
  // the client's close signals for the streams we opened.
  void controlInput(TunnelSession& s, const std::string& datagram) {
    std::vector<std::string> messages, out;
    bool closed = false;
    if (s.control->input(datagram.data(), datagram.size(), messages, out, closed) < 0) ++s.stats.droppedIn;
    for (const std::string& message : messages) {
      kiv::RelSegment signal;
      // A message counts only if it is a readable segment header with the close command: one for
      // stream 7 adds 7 to the list, and anything else is a drop.
      if (kiv::decodeSegmentHeader(reinterpret_cast<const uint8_t*>(message.data()), message.size(), signal) &&
          signal.cmd == kiv::kRelCmdClose)
        s.stats.streamsClosedByClient.push_back(signal.conv);
      else
        ++s.stats.droppedIn;
    }
    for (const std::string& d : out) peer_.sendChannelData(s.stats.sessionId, kStreamControlChannel, d);
  }

  // Loss reports are the only packets accepted here; other types and unreadable headers are
  // counted as dropped.
  void lossReportInput(TunnelSession& s, uint8_t channel, const std::string& packet) {
    btp::FecAdaptiveConnection::FecPacket header;
    if (!header.readHeader(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()) ||
        header.type != btp::FecAdaptiveConnection::kTypeLossReport) {
      ++s.stats.droppedIn;
      return;
    }
    // A report may consist of the header alone. It then adds no entry to the statistics but still
    // goes to link.reports below.
    if (packet.size() > btp::FecAdaptiveConnection::kHeaderSize)
      s.stats.lossReports.push_back(uint8_t(packet[btp::FecAdaptiveConnection::kHeaderSize]));
    FecLink& link = s.fec;
    std::vector<std::string> delivered, out;
    link.reports.input(packet, delivered, out);
    // Read after input(), so that the new sizes already take this report into account.
    link.sender.setGroupSize(link.reports.adaptiveDataShards(), link.reports.adaptiveParityShards());
    for (const std::string& d : out) peer_.sendChannelData(s.stats.sessionId, channel, d);
  }

  // The caller holds mutex_, which guards the filter. A shard that the filter turns down is
  // skipped silently, as if lost on the way.
  void sendShards(uint64_t sessionId, uint8_t channel, const std::vector<std::string>& shards) {
    for (const std::string& shard : shards) {
      if (fecFilter_) {
        btp::FecAdaptiveConnection::FecPacket header;
        header.readHeader(reinterpret_cast<const uint8_t*>(shard.data()), shard.size());
        if (!fecFilter_(header.group, header.index)) continue;
      }
      peer_.sendChannelData(sessionId, channel, shard);
    }
  }

  void tickLoop() {
    std::unique_lock<std::mutex> wait(tickMutex_);
    // A stop requested while tick() runs finds nobody waiting on tickCv_; this test notices it
    // before the next wait.
    while (!stopping_) {
      // There is no predicate: a spurious wake-up merely brings the next tick forward, and
      // flushing and pruning go by the clock.
      tickCv_.wait_for(wait, std::chrono::milliseconds(options_.tickMs));
      if (stopping_) break;
      wait.unlock();
      tick();
      wait.lock();
    }
  }

  // Drops sessions that the peer no longer lists, then sends for each remaining one the datagrams
  // its two connections have due and closes an idle FEC group.
  void tick() {
    uint64_t now = monotonicMs();
    std::vector<uint64_t> live;
    bool prune = now >= lastPruneMs_ + kPruneIntervalMs;
    if (prune) {
      lastPruneMs_ = now;
      // The list is fetched before mutex_ is taken, so the peer's session list is not requested
      // under this lock.
      for (const SessionInfo& info : peer_.sessions()) live.push_back(info.sessionId);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (prune && std::find(live.begin(), live.end(), it->first) == live.end()) {
        if (latestLoggedIn_ == it->first) latestLoggedIn_ = 0;
        it = sessions_.erase(it);
        continue;
      }
      TunnelSession& s = *it->second;
      std::vector<std::string> out;
      s.reliable->update(out);
      for (const std::string& d : out) peer_.sendChannelData(s.stats.sessionId, kReliableChannel, d);
      // Emptied so that datagrams of channel 33 are not sent a second time on channel 34.
      out.clear();
      s.control->update(out);
      for (const std::string& d : out) peer_.sendChannelData(s.stats.sessionId, kStreamControlChannel, d);
      FecLink& link = s.fec;
      // With a fecFlushMs of 20 and a last packet at 1000, the group is closed by the first tick
      // at 1020 or later, so a short burst does not wait for packets that may never come.
      if (link.sender.groupOpen() && now >= link.lastSendMs + options_.fecFlushMs) {
        out.clear();
        link.sender.flush(out);
        sendShards(s.stats.sessionId, link.channel, out);
      }
      ++it;
    }
  }

  // Moves the thread out under tickMutex_ and joins it without the lock, because the ticker needs
  // that mutex to leave its wait. A second call finds nothing to join and returns.
  void stopTicking() {
    std::thread ticker;
    {
      std::lock_guard<std::mutex> control(tickMutex_);
      stopping_ = true;
      ticker = std::move(ticker_);
    }
    tickCv_.notify_all();
    if (ticker.joinable()) ticker.join();
  }

  // Peer and store are held by reference and have to outlive this object.
  ServicePeer& peer_;
  AccountStore& store_;
  const TunnelAccessOptions options_;

  mutable std::mutex mutex_;  // everything below; taken before the peer's own lock
  bool attached_ = true;
  std::map<uint64_t, std::unique_ptr<TunnelSession>> sessions_;
  uint64_t latestLoggedIn_ = 0;
  std::vector<LoginRecord> logins_;
  TunnelSink sink_;
  Downlink downlink_ = Downlink::Plain;
  std::function<bool(uint16_t, uint16_t)> fecFilter_;

  std::mutex tickMutex_;
  std::condition_variable tickCv_;
  std::thread ticker_;
  bool stopping_ = false;
  // Used by the ticker thread alone, so it needs no lock.
  uint64_t lastPruneMs_ = 0;
};

TunnelAccessServer::TunnelAccessServer(ServicePeer& peer, AccountStore& store, TunnelAccessOptions options)
    : impl_(std::make_shared<Impl>(peer, store, std::move(options))) {}

// A handler that is running may hold Impl a little longer; detach() makes it refuse new logins and
// packets from here on.
TunnelAccessServer::~TunnelAccessServer() { impl_->detach(); }

void TunnelAccessServer::attach() { impl_->attach(); }
void TunnelAccessServer::detach() { impl_->detach(); }
void TunnelAccessServer::setSink(TunnelSink sink) { impl_->setSink(std::move(sink)); }
void TunnelAccessServer::setDownlink(Downlink downlink) { impl_->setDownlink(downlink); }
void TunnelAccessServer::setFecShardFilter(std::function<bool(uint16_t, uint16_t)> keep) {
  impl_->setFecShardFilter(std::move(keep));
}

bool TunnelAccessServer::sendTunnelPacket(uint64_t sessionId, const std::string& packet) {
  return impl_->sendTunnelPacket(sessionId, packet);
}
size_t TunnelAccessServer::sendTunnelPackets(uint64_t sessionId, const std::vector<std::string>& packets) {
  return impl_->sendTunnelPackets(sessionId, packets);
}
bool TunnelAccessServer::sendPlain(uint64_t sessionId, uint8_t channel, const std::string& packet) {
  if (channel == 0) return false;
  return impl_->withSession(sessionId, [&](TunnelSession& s) { return impl_->plain(s, channel, packet); });
}
bool TunnelAccessServer::sendEnveloped(uint64_t sessionId, uint8_t innerChannel, const std::string& packet) {
  return impl_->withSession(sessionId, [&](TunnelSession& s) { return impl_->enveloped(s, innerChannel, packet); });
}
bool TunnelAccessServer::sendFec(uint64_t sessionId, uint8_t channel, const std::string& packet) {
  return impl_->withSession(sessionId, [&](TunnelSession& s) { return impl_->fec(s, channel, packet); });
}
bool TunnelAccessServer::sendReliable(uint64_t sessionId, const std::string& message) {
  return impl_->withSession(sessionId, [&](TunnelSession& s) { return impl_->reliable(s, message); });
}
bool TunnelAccessServer::openStream(uint64_t sessionId, uint32_t streamId, const std::string& data) {
  return impl_->withSession(sessionId, [&](TunnelSession& s) { return impl_->openStream(s, streamId, data); });
}
bool TunnelAccessServer::sendStreamClose(uint64_t sessionId, uint32_t streamId) {
  return impl_->withSession(sessionId, [&](TunnelSession& s) { return impl_->streamClose(s, streamId); });
}
bool TunnelAccessServer::closeSession(uint64_t sessionId) { return impl_->closeSession(sessionId); }

std::vector<TunnelSessionStats> TunnelAccessServer::sessions() const { return impl_->sessions(); }
std::optional<TunnelSessionStats> TunnelAccessServer::session(uint64_t sessionId) const {
  return impl_->session(sessionId);
}
uint64_t TunnelAccessServer::latestLoggedInSession() const { return impl_->latestLoggedInSession(); }
std::vector<LoginRecord> TunnelAccessServer::logins() const { return impl_->logins(); }

// The sink keeps a reference, so the server must outlive it. Replies leave by the downlink set on
// the server, which need not be the channel the packet came in on.
TunnelSink echoSink(TunnelAccessServer& server) {
  return [&server](uint64_t sessionId, const std::string& packet) { server.sendTunnelPacket(sessionId, packet); };
}

}  // namespace servicepeer
