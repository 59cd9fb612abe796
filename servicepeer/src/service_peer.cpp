/*
 * Runs a UDP peer on one service thread and carries out the public calls through a private
 * implementation. Received datagrams pass an inbound fault lane and an ordered lane of opening
 * jobs before the engine sees them; the engine then yields the calls for which handlers run. What
 * the engine sends passes an outbound fault lane into a queue that leaves in batches, while
 * channel packets are sealed on an ordered lane of their own. One mutex guards engine, fault
 * lanes, counters and sends, and it is released while handlers and receivers run, so that these
 * can call back into the peer. Stopping follows a fixed order: thread, inbound lane, engine,
 * outbound lane, socket.
 */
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
#include "inbound_job.h"
#include "kivnet/ordered_lane.h"
#include "kivnet/seal_pool.h"
#include "outbound_job.h"
#include "peer_engine.h"
#include "server_key.h"
#include "udp_socket.h"

namespace servicepeer {

namespace {

// Datagrams taken from the socket before the acknowledgements of the batch
// go out: large enough to answer a burst of fragments with one ack packet.
constexpr int kBatch = 256;
// Upper bound on one sleep of the service thread. Other threads can put datagrams into the
// outbound fault lane without waking the socket, so this also limits how late such a datagram's
// due time is noticed.
constexpr int kMaxWaitMs = 30;

// Steady clock, so a change of the wall clock cannot shift due times. Engine and fault lanes must
// get their times from this one base to be comparable.
uint64_t monotonicMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Only the three rates count here; silent and noAck go to the engine and need no fault lane.
bool hasFaults(const DirectionFaults& faults) {
  return faults.drop > 0 || faults.duplicate > 0 || faults.reorder > 0;
}

// Both fault lanes are configured with the same seed; the salt is what tells their configurations
// apart.
constexpr uint64_t kInboundSalt = 1;
constexpr uint64_t kOutboundSalt = 2;

}  // namespace

// Holds all state behind ServicePeer. Public methods may come from any thread, while run is the
// body of the service thread and the finish functions run on whichever thread completes a lane's
// batch.
class ServicePeer::Impl {
 public:
  explicit Impl(PeerOptions options)
      : options_(std::move(options)),
        ownPool_(makePool(options_.sealWorkers)),
        pool_(ownPool_ ? *ownPool_ : kiv::SealPool::shared()),
        inbound_(pool_),
        outbound_(pool_) {
    // An empty secret must be caught here: makeServerKey would turn it into a random pair, whereas
    // a peer without a configured key uses the fixed test pair.
    key_ = options_.secretKey.empty() ? testServerKey() : makeServerKey(options_.secretKey);
    handlers_[".ping"] = makePingHandler();
    handlers_["proxy"] = makeProxyHandler(
        [this](const std::string& method) {
          // The method is copied out under the lock, so the caller can run it after the lock is
          // gone. An unknown name gives an empty ServiceMethod.
          std::lock_guard<std::mutex> lock(handlersMutex_);
          auto it = serviceMethods_.find(method);
          return it == serviceMethods_.end() ? ServiceMethod() : it->second;
        },
        [this](const std::string& line) { log(line); });
    handlers_["qauth"] = makeQauthHandler([this] {
      std::lock_guard<std::mutex> lock(handlersMutex_);
      return loginCheck_;
    });
    // Called without mutex_, which is fine only because no other thread can reach the object yet.
    applyFaults();
  }

  // The thread must be joined and both lanes drained while the members they use still exist;
  // destroying a joinable std::thread would also end the process.
  ~Impl() { stop(); }

  void start() {
    std::lock_guard<std::mutex> control(controlMutex_);
    // A joinable thread means the peer is running, so a second start changes nothing. After stop
    // the thread is no longer joinable and start works again.
    if (thread_.joinable()) return;
    socket_.open(options_.address, options_.port);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      engine_ = std::make_unique<PeerEngine>(
          options_, key_, counters_,
          [this](std::string datagram, const sockaddr_in& to) { transmit(std::move(datagram), to); },
          [this](const std::string& line) { log(line); }, channelKeys_);
      // Switches set while the peer was stopped live only in faults_, so each new engine has to be
      // told about them.
      engine_->setSilent(faults_.silent);
      engine_->setNoAck(faults_.noAck);
    }
    // Must be cleared before the thread exists, or after an earlier stop the new thread would
    // leave its loop at once.
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
  }

  void stop() {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!thread_.joinable()) return;
    // The flag is set before the wake, so that the thread finds it set when its wait returns.
    stopping_ = true;
    socket_.wake();
    thread_.join();
    // Needs the engine alive, because runCalls uses engine_ after its handlers without checking
    // it. It also runs without mutex_, which the finishing batches take.
    inbound_.drain();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The engine's current pair is carried over, so a later start goes on with the same key.
      if (engine_) key_ = engine_->currentKey();
      engine_.reset();
    }
    // Batches sent meanwhile find no engine and are dropped.
    outbound_.drain();
    // Taken only after the outbound drain, since sendSealed needs this mutex to finish its
    // batches. Datagrams still held back by the fault lanes are discarded, not sent.
    std::lock_guard<std::mutex> lock(mutex_);
    inLane_.clear();
    outLane_.clear();
    toSend_.clear();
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
    // While the peer runs the engine's pair counts; key_ answers before start and after stop.
    return engine_ ? engine_->currentKey() : key_;
  }

  void changeServerKey(const std::string& secret) {
    // Built before the lock and before any change: a secret of the wrong length throws here and
    // leaves the old key in use. An empty secret gives a fresh random pair.
    ServerKey key = makeServerKey(secret);
    std::lock_guard<std::mutex> lock(mutex_);
    if (engine_)
      engine_->changeServerKey(key);
    key_ = key;
  }

  void setHandler(const std::string& method, CallHandler handler) {
    std::lock_guard<std::mutex> lock(handlersMutex_);
    // An empty handler means removal. The built-in methods sit in the same map and can be replaced
    // or removed in the same way.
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
    // The injected figures are kept by the fault lanes and merged into a copy, all under one lock
    // so that the numbers belong together.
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
    // The lanes must be reset too, or the next counters call would bring their old figures back.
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
      // What the action makes the engine transmit only reaches toSend_, so sendOut has to follow;
      // otherwise it would lie there until some later pass sends it.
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
      // Noted before done is asked, so a pass during the check is not lost. With seen at 7, a pass
      // that raises passes_ to 8 while done returns false ends the wait at once, and done is asked
      // again.
      const uint64_t seen = passes_;
      // The condition runs unlocked because it may call back into the peer, and so that notePass
      // is not held up by a slow check.
      lock.unlock();
      if (done()) return true;
      lock.lock();
      if (!passed_.wait_until(lock, deadline, [&] { return passes_ != seen; })) {
        lock.unlock();
        // At the deadline the condition gets one last check, so a change that came without a pass
        // still counts.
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

  // Seals on the outbound lane and sends in order; how many were handed in.
  size_t sendChannelPackets(uint64_t sessionId, uint8_t channel, const std::string* packets, size_t count) {
    if (count == 0) return 0;
    ChannelRoute route;
    {
      // The route is copied out and the lock released before submit: a batch finished on this
      // thread enters sendSealed, which takes mutex_ itself.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!engine_ || !engine_->channelRoute(sessionId, channel, route)) return 0;
    }
    std::unique_ptr<OutboundJob> job;
    // A finished job is reused for the sake of its buffers. The cast holds because this lane is
    // given nothing but OutboundJob objects.
    if (std::unique_ptr<kiv::OrderedLane::Job> spare = outbound_.takeSpare())
      job.reset(static_cast<OutboundJob*>(spare.release()));
    else
      job = std::make_unique<OutboundJob>(&Impl::finishOutbound, this);
    job->fill(std::move(route.keys), sessionId, channel, route.address, packets, count);
    outbound_.submit(std::move(job), !kiv::OrderedLane::worthHandingOff(count));
    // Counts what was handed in, not what left: a sealing failure, a refused send or a stop in
    // between does not lower it.
    return count;
  }

 private:
  void log(const std::string& line) {
    // Some callers hold mutex_, so options_.log must not call methods that take it, such as
    // counters. Calls can come from several threads.
    if (options_.log) options_.log(line);
  }

  // Under mutex_.
  void applyFaults() {
    inFaults_ = hasFaults(faults_.inbound);
    outFaults_ = hasFaults(faults_.outbound);
    inLane_.configure(faults_.inbound, faults_.seed, kInboundSalt, faults_.reorderHoldMs);
    outLane_.configure(faults_.outbound, faults_.seed, kOutboundSalt, faults_.reorderHoldMs);
    if (engine_) {
      engine_->setSilent(faults_.silent);
      engine_->setNoAck(faults_.noAck);
    }
  }

  // Under mutex_: every datagram the engine sends passes the outbound fault
  // lane, and waits in toSend_ for the next sendOut.
  void transmit(std::string datagram, const sockaddr_in& to) {
    // Without faults the datagram still goes through the lane, which keeps one path for everything
    // the engine sends.
    outLane_.pass(Datagram{std::move(datagram), to}, monotonicMs(), toSend_);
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
    if (toSend_.empty()) return;
    std::vector<UdpSocket::OutDatagram> batch;
    batch.reserve(toSend_.size());
    // The batch only points into toSend_, so toSend_ must stay untouched until sendBatch returns
    // and is cleared after it.
    for (const Datagram& d : toSend_) batch.push_back(UdpSocket::OutDatagram{&d.bytes, &d.address});
    sendBatch(batch);
    toSend_.clear();
  }

  // Under mutex_.
  void sendBatch(const std::vector<UdpSocket::OutDatagram>& batch) {
    size_t refused = 0;
    // The callback gets the index of each datagram that was refused. With 5 datagrams and 2
    // refused, sendErrors grows by 2 and datagramsOut by 3.
    socket_.sendBatch(batch.data(), batch.size(), [&](size_t i) {
      ++refused;
      ++counters_.sendErrors;
      log("send to " + addressText(*batch[i].to) + " failed");
    });
    counters_.datagramsOut += batch.size() - refused;
  }

  // Milliseconds until the earliest thing is due. At now 1000, with the inbound lane due at 1012,
  // the outbound lane idle and the engine due later, the result is 12.
  int waitTimeout() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t now = monotonicMs();
    uint64_t wake = now + kMaxWaitMs;
    if (engine_) wake = std::min(wake, engine_->nextWakeMs(now));
    // Clamped to now, because an overdue lane would make the unsigned difference below wrap: due
    // at 990 with now 1000 gives a wait of 0.
    wake = std::min(wake, std::max(now, inLane_.nextDueMs()));
    wake = std::min(wake, std::max(now, outLane_.nextDueMs()));
    return int(wake - now);
  }

  // The service thread: reads what the socket has and hands it to the inbound
  // lane, whose workers open it while the next batch is read.
  void run() {
    std::unique_ptr<InboundJob> job;
    while (!stopping_) {
      bool readable = socket_.wait(waitTimeout());
      if (stopping_) break;
      // The job is gone only after a submit; a pass that read nothing keeps it for the next round.
      if (!job) job = takeInboundJob();
      job->clear();
      if (readable) {
        for (int i = 0; i < kBatch; ++i) {
          // The slot is appended first so that the socket writes straight into the job's buffer;
          // the slot left over when nothing more is ready is dropped again.
          Datagram& d = job->append();
          if (!socket_.receive(d.bytes, d.address)) {
            job->dropLast();
            break;
          }
        }
      }
      bool changed = readable;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        uint64_t now = monotonicMs();
        // Counted before the fault lane, so datagrams it drops are included and duplicates it
        // makes are not.
        counters_.datagramsIn += job->size();
        // Called even when nothing was read, since a datagram held back earlier may be due now and
        // fill an otherwise empty job.
        passInboundFaults(*job, now);
        changed |= engine_->tick(now);
        outLane_.releaseDue(now, toSend_);
        // Has to be looked at before sendOut, which empties the queue.
        changed |= !toSend_.empty();
        sendOut();
      }
      // A batch the lane delivers wakes the waiters once it has been handled.
      if (job->size() == 0) {
        if (changed) notePass();
        continue;
      }
      // A thread that keeps up with its socket opens the batch itself: a
      // worker's wake-up would only add to the round trip. One that filled
      // its batch, or whose earlier batches are still on workers, is behind.
      const bool behind = job->size() == size_t(kBatch) || inbound_.busy();
      // With 40 datagrams read and no earlier batch pending, the thread does the work itself. A
      // full read of 256 counts as behind and goes to the workers if that size is worth handing
      // off.
      const bool here = !behind || !kiv::OrderedLane::worthHandingOff(job->size());
      // Outside mutex_, because a batch finished on this thread goes through deliverInbound, which
      // locks it.
      inbound_.submit(std::move(job), here);
    }
  }

  std::unique_ptr<InboundJob> takeInboundJob() {
    std::unique_ptr<kiv::OrderedLane::Job> spare = inbound_.takeSpare();
    if (spare) return std::unique_ptr<InboundJob>(static_cast<InboundJob*>(spare.release()));
    return std::make_unique<InboundJob>(channelKeys_, &Impl::finishInbound, this);
  }

  // Under mutex_: the batch as the inbound fault lane lets it through. Without
  // faults it stays as it is, buffers and all.
  void passInboundFaults(InboundJob& job, uint64_t now) {
    // Faults being off is not enough for the short way: datagrams held from before the switch must
    // still come out through the lane.
    if (!inFaults_ && inLane_.nextDueMs() == UINT64_MAX) return;
    // Collected apart from the job, because the lane may give back fewer or more datagrams than
    // went in, and in another order.
    std::vector<Datagram> passed;
    for (size_t i = 0; i < job.size(); ++i) inLane_.pass(std::move(job[i].datagram), now, passed);
    inLane_.releaseDue(now, passed);
    job.clear();
    for (Datagram& d : passed) job.append() = std::move(d);
  }

  // On the thread that finishes the inbound lane's oldest batch, in the order
  // the batches were read.
  static void finishInbound(void* self, InboundJob& job) { static_cast<Impl*>(self)->deliverInbound(job); }

  void deliverInbound(InboundJob& job) {
    std::vector<PendingCall> calls;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A batch that finishes without an engine is dropped whole, with no calls and no deliveries.
      if (!engine_) return;
      uint64_t now = monotonicMs();
      engine_->onReceived(job, now);
      // Acknowledgements leave before the handlers run, so a slow handler does not delay them.
      engine_->flushAcks();
      sendOut();
      calls = engine_->takeCalls();
    }
    // Handlers run before this batch's channel packets are delivered, both without mutex_. The
    // pass is noted last, so a waiter it wakes sees the effects of both.
    runCalls(calls);
    deliverChannelPackets(job);
    notePass();
  }

  static void finishOutbound(void* self, OutboundJob& job) { static_cast<Impl*>(self)->sendSealed(job); }

  void sendSealed(const OutboundJob& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!engine_) return;
    // An empty datagram marks a failed seal, and the batch is cut there: with 5 packets and the
    // third one empty, 2 are sent and the last two are left out as well.
    size_t sealed = 0;
    while (sealed < job.size() && !job.datagram(sealed).empty()) ++sealed;
    if (sealed < job.size()) log("sealing a channel packet failed for session " + std::to_string(job.sessionId()));
    counters_.channelPacketsOut += sealed;
    // As on the inbound side, a lane that still holds datagrams is used even after its faults were
    // switched off.
    if (outFaults_ || outLane_.nextDueMs() != UINT64_MAX) {
      // Each datagram is copied here, since the lane may keep it longer than the job keeps its
      // buffers.
      for (size_t i = 0; i < sealed; ++i) transmit(job.datagram(i), job.address());
      sendOut();
      notePass();
      return;
    }
    // Without faults the datagrams leave from the job's own buffers.
    sendOut();
    // A member only to keep its capacity between batches. Its pointers lead into the current job,
    // so they mean nothing after this call and are cleared before the next use.
    std::vector<UdpSocket::OutDatagram>& batch = sealedBatch_;
    batch.clear();
    for (size_t i = 0; i < sealed; ++i) batch.push_back(UdpSocket::OutDatagram{&job.datagram(i), &job.address()});
    sendBatch(batch);
    notePass();
  }

  CallOutcome runHandler(const PendingCall& call) {
    CallHandler handler;
    {
      std::lock_guard<std::mutex> lock(handlersMutex_);
      auto it = handlers_.find(call.context.method);
      // Copied so that the handler can be replaced or removed, even by itself, while this call is
      // still running.
      if (it != handlers_.end()) handler = it->second;
    }
    CallOutcome outcome;
    if (!handler) {
      // The caller still gets an answer: a failure reply that names the method.
      outcome.unknownMethod = true;
      outcome.reply = CallReply::failure("unknown method " + call.context.method);
      log("no handler for session method " + call.context.method);
      return outcome;
    }
    try {
      outcome.reply = handler(call.context, call.param);
    } catch (const std::exception& e) {
      // An exception becomes a failure reply and goes no further, so the remaining calls of the
      // batch are still run and answered.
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
    // No lock is held here, so a handler may use the peer, for example to send a notification.
    // Outcomes keep the order of the calls, which the index below relies on.
    for (const PendingCall& call : calls) outcomes.push_back(runHandler(call));
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t now = monotonicMs();
    // The engine is still there because stop drains the inbound lane before it resets engine_.
    for (size_t i = 0; i < calls.size(); ++i) engine_->answer(calls[i], outcomes[i], now);
    sendOut();
  }

  void deliverChannelPackets(InboundJob& job) {
    ChannelReceiver receiver;
    {
      std::lock_guard<std::mutex> lock(handlersMutex_);
      receiver = channelReceiver_;
    }
    if (!receiver) return;
    for (size_t i = 0; i < job.size(); ++i) {
      const ReceivedItem& item = job[i];
      // Items not marked for delivery are skipped. The receiver runs with no lock held and may
      // send channel data itself.
      if (item.deliver) receiver(item.outerId, uint8_t(item.datagram.bytes[item.offset]), item.packet);
    }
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
  // Bound to ownPool_ or to the shared pool. Both ordered lanes are built on it, so it has to stay
  // declared before them.
  kiv::SealPool& pool_;
  ServerKey key_;
  // Published by the engine for the lanes' workers; outlives the engine.
  ChannelKeyTable channelKeys_;
  // Received batches, opened by the pool's workers and delivered in order;
  // only the service thread submits. Drained before the engine goes.
  kiv::OrderedLane inbound_;
  // Channel packets to send, sealed by the workers and sent in order; any
  // thread may submit, holding no lock a finish takes (mutex_).
  kiv::OrderedLane outbound_;

  // Taken before mutex_ and held through all of start or stop, so the two cannot overlap.
  mutable std::mutex controlMutex_;  // start and stop
  std::thread thread_;
  // Atomic because the service thread reads it without a lock.
  std::atomic<bool> stopping_{false};
  UdpSocket socket_;

  // Not recursive: release it before running handlers, submitting to or draining an ordered lane.
  std::mutex mutex_;  // engine, lanes, counters, sends
  // Null whenever the peer is not running.
  std::unique_ptr<PeerEngine> engine_;
  PeerCounters counters_;
  FaultConfig faults_;
  FaultLane inLane_;
  FaultLane outLane_;
  std::vector<Datagram> toSend_;
  // Kept from the last applyFaults, so that batches need not look at the rates again.
  bool inFaults_ = false;
  bool outFaults_ = false;
  std::vector<UdpSocket::OutDatagram> sealedBatch_;

  // A pass of the service thread (or a test's request) that moved anything.
  std::mutex passMutex_;
  std::condition_variable passed_;
  uint64_t passes_ = 0;  // guarded by passMutex_

  // Held only to look up, copy or store functions, not while one of them runs.
  std::mutex handlersMutex_;
  std::map<std::string, CallHandler> handlers_;
  std::map<std::string, ServiceMethod> serviceMethods_;
  LoginCheck loginCheck_;
  ChannelReceiver channelReceiver_;
};

ServicePeer::ServicePeer(PeerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defined here because unique_ptr needs the complete Impl to destroy it; a running peer is stopped
// on the way.
ServicePeer::~ServicePeer() = default;

void ServicePeer::start() { impl_->start(); }
void ServicePeer::stop() { impl_->stop(); }
bool ServicePeer::running() const { return impl_->running(); }
uint16_t ServicePeer::port() const { return impl_->port(); }
std::string ServicePeer::address() const { return impl_->address(); }
std::string ServicePeer::publicKey() const { return impl_->currentKey().publicKey; }
std::string ServicePeer::publicKeyBase64() const { return toBase64(publicKey()); }

void ServicePeer::registerHandler(const std::string& method, CallHandler handler) {
  // Refused here because setHandler would take an empty handler as a request to remove the method.
  if (!handler) throw std::invalid_argument("empty handler for " + method);
  impl_->setHandler(method, std::move(handler));
}
void ServicePeer::removeHandler(const std::string& method) { impl_->setHandler(method, CallHandler()); }
void ServicePeer::registerServiceMethod(const std::string& method, ServiceMethod handler) {
  // An empty handler is accepted; the lookup then gives the same empty result as for a name that
  // was not registered.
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
  // This call and the address change have no use for the time that withEngine passes. Like the
  // others, they return false while the peer is stopped.
  return impl_->withEngine([&](PeerEngine& e, uint64_t) { return e.sendSessionFailed(sessionId); });
}
bool ServicePeer::sendAddressChange(uint64_t sessionId) {
  return impl_->withEngine([&](PeerEngine& e, uint64_t) { return e.sendAddressChange(sessionId); });
}
bool ServicePeer::sendChannelData(uint64_t sessionId, uint8_t channel, const std::string& packet) {
  return impl_->sendChannelPackets(sessionId, channel, &packet, 1) == 1;
}
size_t ServicePeer::sendChannelData(uint64_t sessionId, uint8_t channel, const std::vector<std::string>& packets) {
  // All or nothing: the result is either 0 or packets.size().
  return impl_->sendChannelPackets(sessionId, channel, packets.data(), packets.size());
}
void ServicePeer::changeServerKey(const std::string& newSecretKey) { impl_->changeServerKey(newSecretKey); }

}  // namespace servicepeer
