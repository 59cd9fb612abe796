#include "kivnet/datagram_input.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/prefetch.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"
#include "kivnet/receive_batch.h"

namespace kiv {
namespace udpcomm {

namespace {

// Received batches opened at once. Their handling is one at a time and in
// order, on whichever thread opened the oldest; with a deeper lane the read
// thread goes on reading while one batch's handling waits for that thread,
// instead of leaving the datagrams to queue in the socket.
constexpr size_t kBatchesInFlight = 32;

enum class Outcome : uint8_t {
  kTooShort,       // shorter than any outer record
  kNotOurs,        // no valid outer record
  kShufThrew,      // the outer record runs past the datagram
  kEmptyRecord,    // a record too short to hold a channel and a packet
  kControl,        // channel 0: for the receive path
  kData,           // a data channel, its payload opened or not (see tried / opened)
  kThrew,          // opening threw: dropped as `thrown` says
};

struct Thrown {
  bool truncated = false;  // a field ran past its end (code), else malformed (text)
  bool known = false;      // a std::exception, whose text is `text`
  int code = 0;
  std::string text;
};

// What the exception being handled means for the datagram.
Thrown classifyThrown() {
  Thrown thrown;
  try {
    throw;
  } catch (PACKRETCODE code) {
    thrown.truncated = true;
    thrown.code = int(code);
  } catch (const std::exception& e) {
    thrown.known = true;
    thrown.text = e.what();
  } catch (...) {
  }
  return thrown;
}

struct Prepared {
  Outcome outcome = Outcome::kTooShort;
  uint8_t channel = 0;
  bool tried = false;
  bool opened = false;
  size_t offset = 0;
  size_t length = 0;
  std::string packet;  // the opened packet
  Thrown thrown;
};

}  // namespace

// One receive's datagrams: opened on any core, handled in the lane's order.
class DatagramInput::Batch : public OrderedLane::Job {
 public:
  explicit Batch(DatagramInput& input) : input_(input) {}

  // Starts an empty batch of datagrams from `source` on `socket`, its room cut to `need` when
  // it is far above it.
  void begin(const SOCKADDR_IN& source, SOCKET socket, const LaneNeed& need) {
    bytes_.clear();
    spans_.clear();
    if (need.cutItems(prepared_, need.items)) std::vector<Span>().swap(spans_);
    need.cutBytes(bytes_);
    source_ = source;
    socket_ = socket;
    ranOn_ = 0;
  }

  // Whether datagrams from `source` on `socket` may join this batch.
  bool joins(const SOCKADDR_IN& source, SOCKET socket) const {
    return socket == socket_ && source.sin_port == source_.sin_port &&
           source.sin_addr.s_addr == source_.sin_addr.s_addr && source.sin_family == source_.sin_family;
  }

  // Adds the datagrams of one receive: `total` bytes, `step` each (the last possibly shorter).
  void append(const uint8_t* data, size_t total, size_t step) {
    // The read thread reuses its buffer at once.
    const size_t start = bytes_.size();
    bytes_.insert(bytes_.end(), data, data + total);
    if (total == 0) spans_.push_back({start, 0});
    for (size_t at = 0; at < total; at += step) spans_.push_back({start + at, std::min(step, total - at)});
    if (prepared_.size() < spans_.size()) prepared_.resize(spans_.size());
  }

  void run(size_t slot) override {
    ranOn_ = GetCurrentThreadId();
    // The receive's datagrams hold the cipher's lane once, not once each.
    ChannelCipher::Opener opener = input_.context_.keys.channelOpener(slot);
    for (size_t i = 0; i < spans_.size(); ++i) {
      // The read thread wrote the datagrams, and the thread that delivered the last batch read
      // its packets: the next pair's lines are taken for this core while this one is opened.
      if (i + 1 < spans_.size()) {
        prefetchForWrite(bytes_.data() + spans_[i + 1].start, spans_[i + 1].length);
        prefetchForWrite(prepared_[i + 1].packet.data(), prepared_[i + 1].packet.capacity());
      }
      prepare(opener, i);
    }
  }

  void finish() override;

  // The datagrams filled in.
  size_t size() const { return spans_.size(); }
  size_t bytes() const { return bytes_.size(); }

 private:
  void prepare(ChannelCipher::Opener& opener, size_t index);
  void dropThrown(const Thrown& thrown);

  DatagramInput& input_;
  // Where each datagram lies in bytes_.
  struct Span {
    size_t start;
    size_t length;
  };
  std::vector<uint8_t> bytes_;
  std::vector<Span> spans_;
  std::vector<Prepared> prepared_;
  SOCKADDR_IN source_{};
  SOCKET socket_ = INVALID_SOCKET;
  DWORD ranOn_ = 0;  // the thread that opened the datagrams
};

void DatagramInput::Batch::prepare(ChannelCipher::Opener& opener, size_t index) {
  Prepared& p = prepared_[index];
  p.tried = p.opened = false;
  p.packet.clear();
  uint8_t* datagram = bytes_.data() + spans_[index].start;
  const size_t length = spans_[index].length;
  if (length < 4) {
    p.outcome = Outcome::kTooShort;
    return;
  }
  try {
    if (!deShufPacketInPlace(datagram, length, p.offset, p.length)) {
      p.outcome = Outcome::kNotOurs;
      return;
    }
  } catch (...) {
    p.outcome = Outcome::kShufThrew;
    return;
  }
  if (p.length < 4) {
    p.outcome = Outcome::kEmptyRecord;
    return;
  }
  p.channel = datagram[p.offset];
  if (p.channel == 0) {
    p.outcome = Outcome::kControl;
    return;
  }
  p.outcome = Outcome::kData;
  // A channel that never had a receiver is left for the routing, which drops it unopened.
  if (!input_.channels_.mayHaveReceiver(p.channel)) return;
  try {
    p.tried = true;
    p.opened = opener.open(datagram + p.offset + 1, p.length - 1, p.packet);
  } catch (...) {
    p.outcome = Outcome::kThrew;
    p.thrown = classifyThrown();
  }
}

void DatagramInput::Batch::dropThrown(const Thrown& thrown) {
  SessionLog& log = input_.context_.log;
  SessionCounterSet& counters = input_.counters_;
  if (thrown.truncated) {
    log.logDrop(input_.context_.nowMs(), "packet dropped, a field runs past its end (%d)\n", thrown.code);
    counters.droppedTruncated.fetch_add(1, std::memory_order_relaxed);
  } else {
    if (thrown.known)
      log.logDrop(input_.context_.nowMs(), "packet dropped: %s\n", thrown.text.c_str());
    else
      log.logDrop(input_.context_.nowMs(), "packet dropped, unknown exception\n");
    counters.droppedMalformed.fetch_add(1, std::memory_order_relaxed);
  }
}

void DatagramInput::Batch::finish() {
  SessionLog& log = input_.context_.log;
  SessionCounterSet& counters = input_.counters_;
  // The receivers learn where the batch ends, after the lock is released.
  ReceiveBatch receivers;
  // One hold of the lock for the whole batch.
  SessionLock lock(input_.context_.mutex);
  // When this hold is the outermost, the receivers get the packets where they lie, before
  // this call returns. Otherwise they run later: packets opened on this thread go with their
  // buffers, and those a worker opened are copied, so that the batch keeps its buffers for
  // the next receive and memory is freed by the thread that made it.
  const bool lent = input_.context_.mutex.heldOnce();
  const bool openedHere = ranOn_ == GetCurrentThreadId();
  for (size_t i = 0; i < spans_.size(); ++i) {
    Prepared& p = prepared_[i];
    counters.datagramsIn.fetch_add(1, std::memory_order_relaxed);
    uint8_t* record = bytes_.data() + spans_[i].start + p.offset;
    switch (p.outcome) {
      case Outcome::kTooShort:
        counters.droppedTruncated.fetch_add(1, std::memory_order_relaxed);
        break;
      case Outcome::kNotOurs:
        log.logDrop(input_.context_.nowMs(), "DeShufPacket failed , drop packet");
        counters.droppedNotOurs.fetch_add(1, std::memory_order_relaxed);
        break;
      case Outcome::kShufThrew:
        log.logDrop(input_.context_.nowMs(), "DeShufPacket throwed Exception , drop packet");
        counters.droppedTruncated.fetch_add(1, std::memory_order_relaxed);
        break;
      case Outcome::kEmptyRecord:
        log.logDrop(input_.context_.nowMs(), "DeShufPacket failed , drop packet");
        counters.droppedTruncated.fetch_add(1, std::memory_order_relaxed);
        break;
      case Outcome::kThrew:
        dropThrown(p.thrown);
        break;
      case Outcome::kControl:
      case Outcome::kData:
        try {
          if (p.outcome == Outcome::kControl) {
            input_.receive_.processPacket(record + 1, p.length - 1, source_, socket_);
          } else if (lent || openedHere) {
            input_.router_.input(p.channel, record + 1, p.length - 1, source_, p.tried, p.opened, p.packet, lent);
          } else {
            std::string packet(p.packet);
            input_.router_.input(p.channel, record + 1, p.length - 1, source_, p.tried, p.opened, packet, false);
          }
        } catch (...) {
          dropThrown(classifyThrown());
        }
        break;
    }
  }
}

DatagramInput::DatagramInput(SessionContext& context, SessionReceive& receive, ChannelRouter& router,
                             DataChannels& channels, SessionCounterSet& counters, SealPool& pool)
    : context_(context),
      receive_(receive),
      router_(router),
      channels_(channels),
      counters_(counters),
      lane_(pool, kBatchesInFlight),
      idle_([this] { return lane_.lookForQuiet(); }) {}

void DatagramInput::handle(const uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& source,
                           SOCKET socket) {
  if (step == 0) step = total != 0 ? total : 1;
  std::lock_guard<std::mutex> lock(gatherLock_);
  if (gathering_ && !static_cast<Batch&>(*gathering_).joins(source, socket)) submitGatheredLocked();
  if (!gathering_) {
    LaneNeed need;
    gathering_ = lane_.takeSpare(&need);
    if (!gathering_) gathering_ = std::make_unique<Batch>(*this);
    static_cast<Batch&>(*gathering_).begin(source, socket, need);
  }
  Batch& batch = static_cast<Batch&>(*gathering_);
  batch.append(data, total, step);
  if (batch.size() >= kJoinedDatagrams) submitGatheredLocked();
}

void DatagramInput::receivesEnd(bool socketHoldsMore) {
  std::lock_guard<std::mutex> lock(gatherLock_);
  behindRounds_ = socketHoldsMore ? behindRounds_ + 1 : 0;
  submitGatheredLocked();
}

void DatagramInput::submitGatheredLocked() {
  if (!gathering_) return;
  const Batch& batch = static_cast<const Batch&>(*gathering_);
  const LaneNeed need{batch.size(), batch.bytes()};
  // A batch runs here while this thread keeps up with the socket: a hand-off costs two
  // wake-ups and the packets' trips between caches, more than opening them here. Once the
  // socket still holds datagrams after kBehindAfter read rounds in a row, the workers open
  // them. While a batch is out on a worker the next ones follow it there; this thread would
  // otherwise finish and deliver those too, instead of reading the socket.
  const bool here = behindRounds_ < kBehindAfter && !lane_.busy();
  // What this thread handled before is handed to the receivers now: a worker
  // may finish the batch handed off before this thread's own batch ends.
  if (!here) ReceiveBatch::cut();
  lane_.submit(std::move(gathering_), here, need);
}

}  // namespace udpcomm
}  // namespace kiv
