// Received datagrams, first step: the outer layer and, for the data channels,
// the channel seal are opened, on the seal pool's cores at once for the
// datagrams of one joined receive (neither needs the session's lock); then the
// datagrams are handled in their order under the lock: control packets by
// the receive path, data by the channel routing.
#include <winsock2.h>

#include <exception>
#include <string>
#include <vector>

#include "kivnet/kiv_exception.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"
#include "kivnet/seal_pool.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

// Datagrams a seal-pool worker takes at least: fewer are not worth waking it for.
constexpr size_t kOpenChunk = 16;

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

void UdpClientSession::handleRcvedUdpPacket(uint8_t* data, size_t length, const SOCKADDR_IN& ipv4Source,
                                            const SOCKADDR_IN6& ipv6Source, bool isIPv4, SOCKET socket) {
  handleRcvedUdpPackets(data, length, length, ipv4Source, ipv6Source, isIPv4, socket);
}

void UdpClientSession::handleRcvedUdpPackets(uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& ipv4Source,
                                             const SOCKADDR_IN6& ipv6Source, bool isIPv4, SOCKET socket) {
  (void)ipv6Source;
  (void)isIPv4;
  if (step == 0) step = total != 0 ? total : 1;
  const size_t count = total == 0 ? 1 : (total + step - 1) / step;
  thread_local std::vector<Prepared> slots;
  // The workers must see this thread's slots, not their own thread_local ones.
  std::vector<Prepared>& prepared = slots;
  if (prepared.size() < count) prepared.resize(count);

  auto prepare = [&](size_t lane, size_t index) {
    Prepared& p = prepared[index];
    p.tried = p.opened = false;
    p.packet.clear();
    uint8_t* datagram = data + index * step;
    const size_t length = std::min(step, total - std::min(total, index * step));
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
    if (!channels_.mayHaveReceiver(p.channel)) return;
    try {
      p.tried = true;
      p.opened = keys_.openChannel(datagram + p.offset + 1, p.length - 1, p.packet, lane);
    } catch (...) {
      p.outcome = Outcome::kThrew;
      p.thrown = classifyThrown();
    }
  };
  SealPool::shared().forEachChunk(count, kOpenChunk, [&](size_t chunk, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) prepare(chunk, i);
  });

  auto dropThrown = [&](const Thrown& thrown) {
    if (thrown.truncated) {
      log("packet dropped, a field runs past its end (%d)\n", thrown.code);
      counters_.droppedTruncated.fetch_add(1, std::memory_order_relaxed);
    } else {
      if (thrown.known)
        log("packet dropped: %s\n", thrown.text.c_str());
      else
        log("packet dropped, unknown exception\n");
      counters_.droppedMalformed.fetch_add(1, std::memory_order_relaxed);
    }
  };
  // One hold of the lock for the whole receive; the receivers run after it is released.
  SessionLock lock(mutex_);
  for (size_t i = 0; i < count; ++i) {
    Prepared& p = prepared[i];
    counters_.datagramsIn.fetch_add(1, std::memory_order_relaxed);
    uint8_t* record = data + i * step + p.offset;
    switch (p.outcome) {
      case Outcome::kTooShort:
        counters_.droppedTruncated.fetch_add(1, std::memory_order_relaxed);
        break;
      case Outcome::kNotOurs:
        log("DeShufPacket failed , drop packet");
        counters_.droppedNotOurs.fetch_add(1, std::memory_order_relaxed);
        break;
      case Outcome::kShufThrew:
        log("DeShufPacket throwed Exception , drop packet");
        counters_.droppedTruncated.fetch_add(1, std::memory_order_relaxed);
        break;
      case Outcome::kEmptyRecord:
        log("DeShufPacket failed , drop packet");
        counters_.droppedTruncated.fetch_add(1, std::memory_order_relaxed);
        break;
      case Outcome::kThrew:
        dropThrown(p.thrown);
        break;
      case Outcome::kControl:
      case Outcome::kData:
        try {
          if (p.outcome == Outcome::kControl) {
            receive_.processPacket(record + 1, p.length - 1, ipv4Source, socket);
          } else if (count <= kOpenChunk) {
            // Opened on this thread: the packet's buffer can go with it.
            dataChannelInput(p.channel, record + 1, p.length - 1, ipv4Source, p.tried, p.opened, p.packet);
          } else {
            // A copy made here: the slot keeps its buffer for the next receive, so the
            // workers never allocate and the packet's owner frees what this thread made.
            std::string packet(p.packet);
            dataChannelInput(p.channel, record + 1, p.length - 1, ipv4Source, p.tried, p.opened, packet);
          }
        } catch (...) {
          dropThrown(classifyThrown());
        }
        break;
    }
  }
}

}  // namespace udpcomm
}  // namespace kiv
