#include "servicepeer/service_peer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "builtin_handlers.h"
#include "fault_lane.h"
#include "kivnet/seal_pool.h"
#include "peer_engine.h"
#include "server_key.h"
#include "udp_socket.h"

namespace servicepeer {

namespace {

// Datagrams taken from the socket before the acknowledgements of the batch
// go out: large enough to answer a burst of fragments with one ack packet.
constexpr int kBatch = 256;
constexpr int kMaxWaitMs = 30;

uint64_t monotonicMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

constexpr uint64_t kInboundSalt = 1;
constexpr uint64_t kOutboundSalt = 2;

}  // namespace

class ServicePeer::Impl {
 public:
  explicit Impl(PeerOptions options)
      : options_(std::move(options)),
        ownPool_(makePool(options_.sealWorkers)),
        pool_(ownPool_ ? *ownPool_ : kiv::SealPool::shared()) {
    key_ = options_.secretKey.empty() ? testServerKey() : makeServerKey(options_.secretKey);
    handlers_[".ping"] = makePingHandler();
    handlers_["proxy"] = makeProxyHandler(
        [this](const std::string& method) {
          std::lock_guard<std::mutex> lock(handlersMutex_);
          auto it = serviceMethods_.find(method);
          return it == serviceMethods_.end() ? ServiceMethod() : it->second;
        },
        [this](const std::string& line) { log(line); });
    handlers_["qauth"] = makeQauthHandler([this] {
      std::lock_guard<std::mutex> lock(handlersMutex_);
      return loginCheck_;
    });
    applyFaults();
  }

  ~Impl() { stop(); }

  void start() {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (thread_.joinable()) return;
    socket_.open(options_.address, options_.port);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      engine_ = std::make_unique<PeerEngine>(
          options_, key_, counters_,
          [this](std::string datagram, const sockaddr_in& to) { transmit(std::move(datagram), to); },
          [this](const std::string& line) { log(line); }, pool_);
      engine_->setSilent(faults_.silent);
      engine_->setNoAck(faults_.noAck);
    }
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
  }

  void stop() {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
    socket_.wake();
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (engine_) key_ = engine_->currentKey();
    engine_.reset();
    inLane_.clear();
    outLane_.clear();
    outbound_.clear();
    socket_.close();
  }

  bool running() const {
    std::lock_guard<std::mutex> control(controlMutex_);
    return thread_.joinable();
  }

  uint16_t port() const { return socket_.port(); }
  const std::string& address() const { return options_.address; }

  ServerKey currentKey() {
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_ ? engine_->currentKey() : key_;
  }

  void changeServerKey(const std::string& secret) {
    ServerKey key = makeServerKey(secret);
    std::lock_guard<std::mutex> lock(mutex_);
    if (engine_)
      engine_->changeServerKey(key);
    key_ = key;
  }

  void setHandler(const std::string& method, CallHandler handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    if (handler)
      handlers_[method] = std::move(handler);
    else
      handlers_.erase(method);
  }
  void setServiceMethod(const std::string& method, ServiceMethod handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    serviceMethods_[method] = std::move(handler);
  }
  void setLoginCheck(LoginCheck check) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    loginCheck_ = std::move(check);
  }
  void setChannelReceiver(ChannelReceiver receiver) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    channelReceiver_ = std::move(receiver);
  }

  void setFaults(const FaultConfig& faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
    applyFaults();
  }
  void setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.silent = silent;
    if (engine_) engine_->setSilent(silent);
  }
  void setNoAck(bool noAck) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.noAck = noAck;
    if (engine_) engine_->setNoAck(noAck);
  }

  PeerCounters counters() {
    std::lock_guard<std::mutex> lock(mutex_);
    PeerCounters c = counters_;
    c.injectedDropIn = inLane_.counters().dropped;
    c.injectedDuplicateIn = inLane_.counters().duplicated;
    c.injectedReorderIn = inLane_.counters().reordered;
    c.injectedDropOut = outLane_.counters().dropped;
    c.injectedDuplicateOut = outLane_.counters().duplicated;
    c.injectedReorderOut = outLane_.counters().reordered;
    return c;
  }
  void resetCounters() {
    std::lock_guard<std::mutex> lock(mutex_);
    counters_ = PeerCounters();
    inLane_.resetCounters();
    outLane_.resetCounters();
  }

  // Runs `action` on the engine under the lock; false when not running.
  template <typename Action>
  bool withEngine(Action action) {
    bool done = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!engine_) return false;
      done = action(*engine_, monotonicMs());
      sendOut();
    }
    notePass();
    return done;
  }

  bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(passMutex_);
    for (;;) {
      const uint64_t seen = passes_;
      lock.unlock();
      if (done()) return true;
      lock.lock();
      if (!passed_.wait_until(lock, deadline, [&] { return passes_ != seen; })) {
        lock.unlock();
        return done();
      }
    }
  }

  std::vector<SessionInfo> sessions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_ ? engine_->sessions() : std::vector<SessionInfo>();
  }
  uint64_t latestSessionId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_ ? engine_->latestSessionId() : 0;
  }

 private:
  void log(const std::string& line) {
    if (options_.log) options_.log(line);
  }

  // Under mutex_.
  void applyFaults() {
    inLane_.configure(faults_.inbound, faults_.seed, kInboundSalt, faults_.reorderHoldMs);
    outLane_.configure(faults_.outbound, faults_.seed, kOutboundSalt, faults_.reorderHoldMs);
    if (engine_) {
      engine_->setSilent(faults_.silent);
      engine_->setNoAck(faults_.noAck);
    }
  }

  // Under mutex_: every datagram the engine sends passes the outbound lane,
  // and waits in outbound_ for the next sendOut.
  void transmit(std::string datagram, const sockaddr_in& to) {
    outLane_.pass(Datagram{std::move(datagram), to}, monotonicMs(), outbound_);
  }

  // Wakes waitUntil; without any other lock held.
  void notePass() {
    {
      std::lock_guard<std::mutex> lock(passMutex_);
      ++passes_;
    }
    passed_.notify_all();
  }

  // Under mutex_.
  void sendOut() {
    if (outbound_.empty()) return;
    std::vector<UdpSocket::OutDatagram> batch;
    batch.reserve(outbound_.size());
    for (const Datagram& d : outbound_) batch.push_back(UdpSocket::OutDatagram{&d.bytes, &d.address});
    size_t refused = 0;
    socket_.sendBatch(batch.data(), batch.size(), [&](size_t i) {
      ++refused;
      ++counters_.sendErrors;
      log("send to " + addressText(outbound_[i].address) + " failed");
    });
    counters_.datagramsOut += outbound_.size() - refused;
    outbound_.clear();
  }

  int waitTimeout() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t now = monotonicMs();
    uint64_t wake = now + kMaxWaitMs;
    if (engine_) wake = std::min(wake, engine_->nextWakeMs(now));
    wake = std::min(wake, std::max(now, inLane_.nextDueMs()));
    wake = std::min(wake, std::max(now, outLane_.nextDueMs()));
    return int(wake - now);
  }

  void run() {
    std::vector<Datagram> batch;
    std::vector<Datagram> passed;
    while (!stopping_) {
      bool readable = socket_.wait(waitTimeout());
      if (stopping_) break;
      batch.clear();
      if (readable) {
        Datagram d;
        for (int i = 0; i < kBatch && socket_.receive(d.bytes, d.address); ++i) batch.push_back(std::move(d));
      }
      std::vector<PendingCall> calls;
      std::vector<ChannelPacket> channelPackets;
      bool moved = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        uint64_t now = monotonicMs();
        counters_.datagramsIn += batch.size();
        passed.clear();
        for (Datagram& d : batch) inLane_.pass(std::move(d), now, passed);
        inLane_.releaseDue(now, passed);
        engine_->onDatagrams(passed, now);
        engine_->flushAcks();
        engine_->tick(now);
        outLane_.releaseDue(now, outbound_);
        moved = !batch.empty() || !passed.empty() || !outbound_.empty();
        sendOut();
        calls = engine_->takeCalls();
        channelPackets = engine_->takeChannelPackets();
      }
      runCalls(calls);
      deliverChannelPackets(channelPackets);
      if (moved || !calls.empty() || !channelPackets.empty()) notePass();
    }
  }

  CallOutcome runHandler(const PendingCall& call) {
    CallHandler handler;
    {
      std::lock_guard<std::mutex> lock(handlersMutex_);
      auto it = handlers_.find(call.context.method);
      if (it != handlers_.end()) handler = it->second;
    }
    CallOutcome outcome;
    if (!handler) {
      outcome.unknownMethod = true;
      outcome.reply = CallReply::failure("unknown method " + call.context.method);
      log("no handler for session method " + call.context.method);
      return outcome;
    }
    try {
      outcome.reply = handler(call.context, call.param);
    } catch (const std::exception& e) {
      outcome.handlerError = true;
      outcome.reply = CallReply::failure(e.what());
      log("handler of " + call.context.method + " failed: " + e.what());
    } catch (...) {
      outcome.handlerError = true;
      outcome.reply = CallReply::failure("handler failed");
      log("handler of " + call.context.method + " failed");
    }
    return outcome;
  }

  void runCalls(const std::vector<PendingCall>& calls) {
    if (calls.empty()) return;
    std::vector<CallOutcome> outcomes;
    outcomes.reserve(calls.size());
    for (const PendingCall& call : calls) outcomes.push_back(runHandler(call));
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t now = monotonicMs();
    for (size_t i = 0; i < calls.size(); ++i) engine_->answer(calls[i], outcomes[i], now);
    sendOut();
  }

  void deliverChannelPackets(const std::vector<ChannelPacket>& packets) {
    if (packets.empty()) return;
    ChannelReceiver receiver;
    {
      std::lock_guard<std::mutex> lock(handlersMutex_);
      receiver = channelReceiver_;
    }
    if (!receiver) return;
    for (const ChannelPacket& p : packets) receiver(p.sessionId, p.channel, p.packet);
  }

  // None when the peer uses the process's shared pool.
  static std::unique_ptr<kiv::SealPool> makePool(unsigned workers) {
    if (workers == PeerOptions::kFromMachine) return nullptr;
    kiv::SealPoolOptions options;
    options.workers = workers;
    return std::make_unique<kiv::SealPool>(options);
  }

  PeerOptions options_;
  // Before the engine, which runs its batches on it.
  std::unique_ptr<kiv::SealPool> ownPool_;
  kiv::SealPool& pool_;
  ServerKey key_;

  mutable std::mutex controlMutex_;  // start and stop
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  UdpSocket socket_;

  std::mutex mutex_;  // engine, lanes, counters, sends
  std::unique_ptr<PeerEngine> engine_;
  PeerCounters counters_;
  FaultConfig faults_;
  FaultLane inLane_;
  FaultLane outLane_;
  std::vector<Datagram> outbound_;

  // A pass of the service thread (or a test's request) that moved anything.
  std::mutex passMutex_;
  std::condition_variable passed_;
  uint64_t passes_ = 0;  // guarded by passMutex_

  std::mutex handlersMutex_;
  std::map<std::string, CallHandler> handlers_;
  std::map<std::string, ServiceMethod> serviceMethods_;
  LoginCheck loginCheck_;
  ChannelReceiver channelReceiver_;
};

ServicePeer::ServicePeer(PeerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
ServicePeer::~ServicePeer() = default;

void ServicePeer::start() { impl_->start(); }
void ServicePeer::stop() { impl_->stop(); }
bool ServicePeer::running() const { return impl_->running(); }
uint16_t ServicePeer::port() const { return impl_->port(); }
std::string ServicePeer::address() const { return impl_->address(); }
std::string ServicePeer::publicKey() const { return impl_->currentKey().publicKey; }
std::string ServicePeer::publicKeyBase64() const { return toBase64(publicKey()); }

void ServicePeer::registerHandler(const std::string& method, CallHandler handler) {
  if (!handler) throw std::invalid_argument("empty handler for " + method);
  impl_->setHandler(method, std::move(handler));
}
void ServicePeer::removeHandler(const std::string& method) { impl_->setHandler(method, CallHandler()); }
void ServicePeer::registerServiceMethod(const std::string& method, ServiceMethod handler) {
  impl_->setServiceMethod(method, std::move(handler));
}
void ServicePeer::setLoginCheck(LoginCheck check) { impl_->setLoginCheck(std::move(check)); }
void ServicePeer::setChannelReceiver(ChannelReceiver receiver) { impl_->setChannelReceiver(std::move(receiver)); }

void ServicePeer::setFaults(const FaultConfig& faults) { impl_->setFaults(faults); }
void ServicePeer::setSilent(bool silent) { impl_->setSilent(silent); }
void ServicePeer::setNoAck(bool noAck) { impl_->setNoAck(noAck); }

PeerCounters ServicePeer::counters() const { return impl_->counters(); }
void ServicePeer::resetCounters() { impl_->resetCounters(); }
bool ServicePeer::waitUntil(const std::function<bool()>& done, int timeoutMs) const {
  return impl_->waitUntil(done, timeoutMs);
}
std::vector<SessionInfo> ServicePeer::sessions() const { return impl_->sessions(); }
uint64_t ServicePeer::latestSessionId() const { return impl_->latestSessionId(); }

bool ServicePeer::sendNotification(uint64_t sessionId, const std::string& method, const std::string& param,
                                   size_t fragmentSlice) {
  return impl_->withEngine([&](PeerEngine& e, uint64_t now) {
    return e.sendNotification(sessionId, method, param, fragmentSlice, now);
  });
}
bool ServicePeer::closeSession(uint64_t sessionId) {
  return impl_->withEngine([&](PeerEngine& e, uint64_t now) { return e.closeSession(sessionId, now); });
}
bool ServicePeer::sendSessionFailed(uint64_t sessionId) {
  return impl_->withEngine([&](PeerEngine& e, uint64_t) { return e.sendSessionFailed(sessionId); });
}
bool ServicePeer::sendAddressChange(uint64_t sessionId) {
  return impl_->withEngine([&](PeerEngine& e, uint64_t) { return e.sendAddressChange(sessionId); });
}
bool ServicePeer::sendChannelData(uint64_t sessionId, uint8_t channel, const std::string& packet) {
  return impl_->withEngine([&](PeerEngine& e, uint64_t) { return e.sendChannelData(sessionId, channel, packet); });
}
size_t ServicePeer::sendChannelData(uint64_t sessionId, uint8_t channel, const std::vector<std::string>& packets) {
  size_t sent = 0;
  impl_->withEngine([&](PeerEngine& e, uint64_t) {
    sent = e.sendChannelData(sessionId, channel, packets);
    return sent > 0;
  });
  return sent;
}
void ServicePeer::changeServerKey(const std::string& newSecretKey) { impl_->changeServerKey(newSecretKey); }

}  // namespace servicepeer
