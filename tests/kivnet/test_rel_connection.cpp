/*
 * Drives RelConnection with hand-made datagrams and a manual clock, and checks what it delivers,
 * what it sends and when. The single-connection tests build segments with segmentBytes(), push
 * them in through End::feed(), move the clock, call update() and decode the output with only().
 * RelConnectionInspector gives them inner counters that the wire does not show. Output lands in
 * vectors the caller hands in; resends, window probes and probe answers appear when update() runs
 * after the clock has moved far enough. LossyPair then joins two connections through a seeded
 * random link and checks a long two-way transfer message by message.
 */
#include "kivnet/rel_connection.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "rel_test_support.h"

using kiv::RelConnection;
using kiv::RelConnectionInspector;
using kiv::RelSegment;
using reltest::only;
using reltest::segmentBytes;
using reltest::segmentsOf;

namespace {

// One connection under test with its clock and its collected results. clock must stay declared
// above conn: members are built in declaration order, and conn's initializer calls clock.fn().
// delivered and out gather results over several calls, so a test that wants the effect of a single
// call clears them first.
struct End {
  reltest::ManualClock clock;
  RelConnection conn;
  std::vector<std::string> delivered;
  std::vector<std::string> out;
  bool closed = false;

  explicit End(uint32_t channelId = 0) : conn(42, channelId, clock.fn()) {}
  int feed(const std::string& datagram) {
    return conn.input(datagram.data(), datagram.size(), delivered, out, closed);
  }
  int send(const std::string& message) { return conn.send(message.data(), int(message.size()), out); }
};

}  // namespace

TEST(RelSegment, HeaderRoundTripAndLimits) {
  // After una come the payload, frg and wnd. The 18-byte header is little-endian: conv at offset
  // 0, cmd at 4, frg at 5, wnd at 6, sn at 8, una at 12 and len at 16. The expected literal needs
  // its explicit length because its last byte is zero, where a plain C string would end.
  std::string bytes = segmentBytes(0x01020304, 1, 0x0A0B0C0D, 0x11121314, "hey", 7, 0x0506);
  EXPECT_EQ(bytes.substr(0, 18), std::string("\x04\x03\x02\x01\x01\x07\x06\x05\x0D\x0C\x0B\x0A\x14\x13\x12\x11\x03\x00", 18));
  RelSegment s;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  ASSERT_TRUE(kiv::decodeSegmentHeader(p, bytes.size(), s));
  EXPECT_EQ(s.conv, 0x01020304u);
  EXPECT_EQ(s.frg, 7);
  EXPECT_EQ(s.wnd, 0x0506);
  EXPECT_EQ(s.sn, 0x0A0B0C0Du);
  EXPECT_EQ(s.una, 0x11121314u);
  EXPECT_EQ(s.len, 3);
  EXPECT_FALSE(kiv::decodeSegmentHeader(p, 20, s));  // shorter than 18 + len
  EXPECT_FALSE(kiv::decodeSegmentHeader(p, 17, s));
  EXPECT_FALSE(kiv::decodeSegmentHeader(nullptr, 30, s));
}

TEST(RelConnection, MessagesAreCutIntoSegments) {
  // A segment carries up to 1420 bytes and a message up to 255 segments. One byte more than 255 *
  // 1420 = 362100 would need a 256th segment, so it is refused with -2 and nothing is sent. Length
  // 0 succeeds without producing a segment, and a negative length gives -1.
  struct Case {
    int length;
    int result;
    int segments;
  } cases[] = {{1420, 0, 1}, {1421, 0, 2}, {255 * 1420, 0, 255}, {255 * 1420 + 1, -2, 0}, {0, 0, 0}, {-1, -1, 0}};
  for (const Case& c : cases) {
    End e(9);
    // The clamp keeps -1 from turning into a huge size_t. The raw length still goes to
    // conn.send(), which is why End::send() is not used here.
    std::string message(size_t(std::max(c.length, 0)), 'm');
    EXPECT_EQ(e.conn.send(message.data(), c.length, e.out), c.result) << c.length;
    ASSERT_EQ(e.out.size(), size_t(c.segments)) << c.length;
    std::string joined;
    for (int i = 0; i < c.segments; ++i) {
      RelSegment s = only(e.out[size_t(i)]);
      EXPECT_EQ(s.conv, 9u);
      EXPECT_EQ(s.cmd, kiv::kRelCmdData);
      EXPECT_EQ(s.sn, uint32_t(i));
      // frg counts the pieces still to follow, so 1421 bytes go out with frg 1, then 0. With 255
      // segments the first carries 254, which fits the one-byte field.
      EXPECT_EQ(s.frg, c.segments - i - 1);
      joined += s.data;
    }
    if (c.segments) {
      EXPECT_EQ(joined, message);
    }
  }
}

TEST(RelConnection, OutOfOrderSegmentsAreAcknowledgedAndDeliveredInOrder) {
  End e;
  const char* data[] = {"a", "b", "c"};
  // sn 2 arrives first and is held, sn 0 releases "a", and sn 1 fills the gap and releases "b" and
  // "c" together. The repeated sn 1 delivers nothing but must still be acknowledged, or a sender
  // whose acknowledgement got lost would go on resending.
  struct Step {
    uint32_t sn;
    std::vector<std::string> delivered;
  } steps[] = {{2, {}}, {0, {"a"}}, {1, {"b", "c"}}, {1, {}}};  // the last: a duplicate below rcvNxt
  for (const Step& step : steps) {
    e.out.clear();
    e.delivered.clear();
    // The acknowledgement goes out before the segment is taken in.
    const uint32_t una = RelConnectionInspector::rcvNxt(e.conn);
    ASSERT_EQ(e.feed(segmentBytes(0, kiv::kRelCmdData, step.sn, 0, data[step.sn])), 0);
    ASSERT_EQ(e.out.size(), 1u);
    RelSegment ack = only(e.out[0]);
    EXPECT_EQ(ack.cmd, kiv::kRelCmdAck);
    EXPECT_EQ(ack.sn, step.sn);
    // Over the four steps una is 0, 0, 1 and 3: the step that delivers "b" and "c" still reports
    // 1, and the duplicate after it reports 3.
    EXPECT_EQ(ack.una, una);
    EXPECT_EQ(e.delivered, step.delivered) << "sn " << step.sn;
  }
}

TEST(RelConnection, FragmentsAreJoinedAndBrokenCountsDropped) {
  End e;
  e.feed(segmentBytes(0, 1, 0, 0, "one-", 2));
  e.feed(segmentBytes(0, 1, 1, 0, "two-", 1));
  EXPECT_TRUE(e.delivered.empty());
  std::string message;
  // recv() tells two kinds of nothing apart: -2 while the first pieces of a message wait for the
  // rest, -1 when no message is there, as after feed() has handed the joined one over.
  EXPECT_EQ(e.conn.recv(message), -2);
  e.feed(segmentBytes(0, 1, 2, 0, "three", 0));
  EXPECT_EQ(e.delivered, std::vector<std::string>{"one-two-three"});
  EXPECT_EQ(e.conn.recv(message), -1);

  // A count that never reaches 0 within the pieces it promised.
  e.delivered.clear();
  // sn 3 with frg 2 promises three pieces, yet sn 5 still says 2 where 0 is due. All three are
  // discarded, so they neither block "fine" nor stay in the receive queue.
  for (uint32_t sn = 3; sn < 6; ++sn) e.feed(segmentBytes(0, 1, sn, 0, "x", 2));
  e.feed(segmentBytes(0, 1, 6, 0, "fine", 0));
  EXPECT_EQ(e.delivered, std::vector<std::string>{"fine"});
  EXPECT_EQ(RelConnectionInspector::rcvQueueSize(e.conn), 0u);
}

TEST(RelConnection, ReceiveWindowEdge) {
  End e;  // rcvWnd 1024: up to rcvNxt + 1536 is taken
  e.feed(segmentBytes(0, 1, 1536, 0, "edge"));
  ASSERT_EQ(e.out.size(), 1u);
  EXPECT_EQ(only(e.out[0]).cmd, kiv::kRelCmdAck);
  EXPECT_EQ(RelConnectionInspector::rcvBufSize(e.conn), 1u);

  e.out.clear();
  // One past the edge is not stored and gets the window size as its answer instead of an
  // acknowledgement, so the sender keeps the segment. The window reported is 1024 less the one
  // segment held, 1023.
  e.feed(segmentBytes(0, 1, 1537, 0, "beyond"));
  ASSERT_EQ(e.out.size(), 1u);
  RelSegment tell = only(e.out[0]);
  EXPECT_EQ(tell.cmd, kiv::kRelCmdWindowSize);
  EXPECT_EQ(tell.wnd, 1023);
  EXPECT_EQ(RelConnectionInspector::rcvBufSize(e.conn), 1u);

  // Near the wrap the same edge holds: no plain comparison overflows.
  End w;
  End sender;
  RelConnectionInspector::startNumberingAt(sender.conn, w.conn, 0xFFFFFF00u);
  // 0xFFFFFF00 + 1536 wraps to 0x500, a smaller number that is still ahead of rcvNxt and must be
  // stored. 0x501 is one too far. 0x7FFFFFFF lies 0x800000FF ahead, more than half the number
  // space, and must not be stored either.
  w.feed(segmentBytes(0, 1, 0xFFFFFF00u + 1536, 0xFFFFFF00u, "edge"));
  w.feed(segmentBytes(0, 1, 0xFFFFFF00u + 1537, 0xFFFFFF00u, "beyond"));
  w.feed(segmentBytes(0, 1, 0x7FFFFFFFu, 0xFFFFFF00u, "far"));
  EXPECT_EQ(RelConnectionInspector::rcvBufSize(w.conn), 1u);

  // Whatever numbers a peer sends, the reorder buffer stays within the window.
  std::mt19937 rng(5);
  // The fixed seed makes the run repeatable. The bound is 1537 because rcvNxt through rcvNxt +
  // 1536 includes both ends.
  for (int i = 0; i < 20000; ++i) e.feed(segmentBytes(0, 1, uint32_t(rng()) % 100000, 0, "r"));
  EXPECT_LE(RelConnectionInspector::rcvBufSize(e.conn), 1537u);
}

TEST(RelConnection, FastResendAfterLaterAcknowledgements) {
  // Acknowledging sn 1 to 3 while sn 0 is outstanding passes sn 0 over three times, which reaches
  // the 3 given to setNoDelay(). Two times is not enough, and without that profile three do not
  // bring an early resend either.
  struct Case {
    bool fastProfile;
    int acks;
    bool resentEarly;
  } cases[] = {{true, 3, true}, {true, 2, false}, {false, 3, false}};
  for (const Case& c : cases) {
    End e;
    if (c.fastProfile) e.conn.setNoDelay(true, 3, 30);
    const uint64_t t0 = e.clock.now;
    for (int i = 0; i < 4; ++i) e.send("m" + std::to_string(i));
    ASSERT_EQ(e.out.size(), 4u);
    e.clock.now = t0 + 10;
    // una stays 0, so these acknowledgements remove the later segments but leave sn 0 waiting.
    for (int i = 1; i <= c.acks; ++i) e.feed(segmentBytes(0, kiv::kRelCmdAck, uint32_t(i), 0));
    e.out.clear();
    e.clock.now = t0 + 30;
    e.conn.update(e.out);
    EXPECT_TRUE(e.out.empty());
    // The skipped segment is not resent the moment the third acknowledgement arrives: update() is
    // still silent 30 ms after the send and resends at 32 ms.
    e.clock.now = t0 + 32;
    e.conn.update(e.out);
    if (c.resentEarly) {
      ASSERT_EQ(e.out.size(), 1u);
      EXPECT_EQ(only(e.out[0]).sn, 0u);
      EXPECT_EQ(only(e.out[0]).data, "m0");
    } else {
      EXPECT_TRUE(e.out.empty()) << c.fastProfile << " " << c.acks;
    }
  }
}

TEST(RelConnection, DiesOnTheTwentiethTransmission) {
  End e;
  e.send("never acknowledged");
  int transmissions = int(e.out.size());
  // send() made the first transmission, already counted, and update() makes the others. The step
  // limit, 1000 simulated seconds, ends the loop should the connection fail to die.
  for (int step = 0; step < 100000 && !RelConnectionInspector::dead(e.conn); ++step) {
    e.out.clear();
    e.clock.now += 10;
    e.conn.update(e.out);
    // The comparison adds 1 for a repeat of segment 0 and 0 for any other datagram, so only real
    // transmissions are counted.
    for (const std::string& d : e.out) transmissions += only(d).sn == 0 && only(d).cmd == kiv::kRelCmdData;
  }
  EXPECT_TRUE(RelConnectionInspector::dead(e.conn));
  EXPECT_EQ(transmissions, RelConnection::kDeadTransmissions);

  e.out.clear();
  // A dead connection refuses new messages and stops resending the old one, but its receiving half
  // goes on working.
  EXPECT_EQ(e.send("more"), -1);
  for (int i = 0; i < 100; ++i) {
    e.clock.now += 1000;
    e.conn.update(e.out);
  }
  EXPECT_TRUE(e.out.empty());
  // Still acknowledges and delivers what arrives.
  e.feed(segmentBytes(0, 1, 0, 0, "late"));
  EXPECT_EQ(e.delivered, std::vector<std::string>{"late"});
  ASSERT_EQ(e.out.size(), 1u);
  EXPECT_EQ(only(e.out[0]).cmd, kiv::kRelCmdAck);
}

TEST(RelConnection, ProbesAClosedPeerWindowOnSchedule) {
  End e;
  // The last two arguments are frg and wnd; wnd 0 tells the connection that its peer has no room.
  e.feed(segmentBytes(0, kiv::kRelCmdWindowSize, 0, 0, "", 0, 0));
  ASSERT_EQ(RelConnectionInspector::rmtWnd(e.conn), 0u);
  const uint64_t closedAt = e.clock.now;
  e.conn.update(e.out);
  EXPECT_TRUE(e.out.empty());

  // The wait starts at 7000 ms and grows by half each time, rounded down and capped at 120000:
  // 7000, 10500, 15750, 23625, 35437 and so on to 119598, then 120000 twice. The table holds the
  // running sums, for example 7000 + 10500 = 17500.
  const uint64_t expected[] = {7000, 17500, 33250, 56875, 92312, 145467, 225199, 344797, 464797, 584797};
  for (uint64_t at : expected) {
    e.clock.now = closedAt + at - 2;
    e.conn.update(e.out);
    EXPECT_TRUE(e.out.empty()) << "before " << at;
    e.clock.now = closedAt + at;
    e.conn.update(e.out);
    ASSERT_EQ(e.out.size(), 1u) << "at " << at;
    EXPECT_EQ(only(e.out[0]).cmd, kiv::kRelCmdWindowProbe);
    e.out.clear();
  }

  // An open window ends the probing.
  e.feed(segmentBytes(0, kiv::kRelCmdWindowSize, 0, 0, "", 0, 8));
  // 200 simulated seconds exceed the longest wait of 120 s, so a probe still scheduled would show
  // up here.
  for (int i = 0; i < 200; ++i) {
    e.clock.now += 1000;
    e.conn.update(e.out);
  }
  EXPECT_TRUE(e.out.empty());
}

TEST(RelConnection, AProbeIsAnsweredWithTheWindow) {
  End e;
  e.feed(segmentBytes(0, kiv::kRelCmdWindowProbe, 0, 0));
  // The probe only notes that an answer is owed; the next due update() sends it.
  EXPECT_TRUE(e.out.empty());
  e.clock.now += 30;
  e.conn.update(e.out);
  ASSERT_EQ(e.out.size(), 1u);
  RelSegment tell = only(e.out[0]);
  EXPECT_EQ(tell.cmd, kiv::kRelCmdWindowSize);
  EXPECT_EQ(tell.wnd, 1024);
}

TEST(RelConnection, CloseFromThePeer) {
  End now;
  now.feed(segmentBytes(0, kiv::kRelCmdClose, 0, 0));
  EXPECT_TRUE(now.closed);
  ASSERT_EQ(now.out.size(), 1u);
  EXPECT_EQ(only(now.out[0]).cmd, kiv::kRelCmdAck);
  now.out.clear();
  // After the peer's close, send() still reports success but puts nothing on the wire, so callers
  // cannot learn of the close from its result.
  EXPECT_EQ(now.send("after"), 0);
  EXPECT_TRUE(now.out.empty());

  End gap;
  gap.feed(segmentBytes(0, 1, 1, 0, "b"));
  // A close takes a sequence number like data does. This one holds number 2, so closed must stay
  // false until sn 0 arrives and "a" and "b" have been delivered ahead of it.
  gap.feed(segmentBytes(0, kiv::kRelCmdClose, 2, 0));
  EXPECT_FALSE(gap.closed);
  gap.feed(segmentBytes(0, 1, 0, 0, "a"));
  EXPECT_TRUE(gap.closed);
  EXPECT_EQ(gap.delivered, (std::vector<std::string>{"a", "b"}));
}

TEST(RelConnection, BadDatagramsAreRejected) {
  // firstApplied tells whether the good segment in front of the bad one took effect, seen by
  // rcvNxt reaching 1 and one acknowledgement going out. A wrong id, a cut segment (19 bytes where
  // 18 + 2 are needed) and command 6 reject the whole datagram beforehand; command 0 is noticed
  // only after "a" has been taken in.
  struct Case {
    const char* what;
    std::string datagram;
    int result;
    bool firstApplied;
  } cases[] = {
      {"too short", std::string(17, '\0'), -1, false},
      {"another channel id", segmentBytes(0, 1, 0, 0, "a") + segmentBytes(5, 1, 1, 0, "b"), -1, false},
      {"a segment cut short", segmentBytes(0, 1, 0, 0, "a") + segmentBytes(0, 1, 1, 0, "bb").substr(0, 19), -1, false},
      {"command 6", segmentBytes(0, 1, 0, 0, "a") + segmentBytes(0, 6, 1, 0), -3, false},
      {"command 0", segmentBytes(0, 1, 0, 0, "a") + segmentBytes(0, 0, 1, 0), -3, true},
  };
  for (const Case& c : cases) {
    End e;
    EXPECT_EQ(e.feed(c.datagram), c.result) << c.what;
    EXPECT_EQ(RelConnectionInspector::rcvNxt(e.conn), c.firstApplied ? 1u : 0u) << c.what;
    EXPECT_EQ(e.out.size(), c.firstApplied ? 1u : 0u) << c.what;
  }
}

TEST(RelConnection, AcknowledgementsBeyondWhatWasSentAreIgnored) {
  End e;
  for (int i = 0; i < 3; ++i) e.send("x");
  // A window message also carries una, so it can acknowledge. Three segments, 0 to 2, were sent:
  // una 1000 lies beyond them and removes nothing, una 2 removes 0 and 1, and the acknowledgement
  // of sn 2 removes the last.
  e.feed(segmentBytes(0, kiv::kRelCmdWindowSize, 0, 1000));
  EXPECT_EQ(e.conn.waitingSegments(), 3u);
  e.feed(segmentBytes(0, kiv::kRelCmdWindowSize, 0, 2));
  EXPECT_EQ(e.conn.waitingSegments(), 1u);
  e.feed(segmentBytes(0, kiv::kRelCmdAck, 2, 2));
  EXPECT_EQ(e.conn.waitingSegments(), 0u);
}

namespace {

// Two connections joined by a link that loses, duplicates and reorders
// datagrams, driven by a shared simulated clock.
class LossyPair {
 public:
  struct Profile {
    bool fast;
    uint32_t firstSn;
  };

  LossyPair(const Profile& profile, uint32_t seed)
      : rng_(seed), a_(1, 0, clock_.fn()), b_(2, 0, clock_.fn()) {
    for (RelConnection* c : {&a_, &b_}) {
      c->setWindows(1024, 1024, 1024);
      if (profile.fast) c->setNoDelay(true, 3, 30);
    }
    RelConnectionInspector::startNumberingAt(a_, b_, profile.firstSn);
    // Each direction has its own numbering. Both ends must be told of it before the first segment,
    // or the receiver would take the numbers as outside its window.
    RelConnectionInspector::startNumberingAt(b_, a_, profile.firstSn + 77);
  }

  // Moves `bytes` from a to b and a tenth of it back; every message is
  // checked as it arrives (whole, in order, once). Fails the test on a stall.
  void run(size_t bytes) {
    Side sides[2] = {{&a_, &b_, bytes, 0xA}, {&b_, &a_, bytes / 10, 0xB}};
    // Ten simulated minutes; a transfer that stops making progress fails here instead of looping
    // forever.
    const uint64_t limit = clock_.now + 600000;
    while (!(sides[0].receivedAll() && sides[1].receivedAll())) {
      ASSERT_LT(clock_.now, limit) << "stalled at " << sides[0].received << " and " << sides[1].received;
      ASSERT_FALSE(RelConnectionInspector::dead(a_) || RelConnectionInspector::dead(b_));
      clock_.now += 5;
      deliverDue(sides);
      // With steps of 5 ms this is reached only if the clock starts at a multiple of 5.
      if (clock_.now % 30 == 0)
        for (Side& s : sides) {
          std::vector<std::string> out;
          s.from->update(out);
          carry(s.to, out);
        }
      for (Side& s : sides) s.sendWhileRoom([&](std::vector<std::string>& out) { carry(s.to, out); });
    }
  }

  size_t datagramsCarried() const { return carried_; }
  size_t dropped() const { return dropped_; }
  size_t duplicated() const { return duplicated_; }

 private:
  // One direction: messages of random sizes (up to 3 segments each) made
  // from their index, so the receiver can check them without a copy.
  struct Side {
    RelConnection* from;
    RelConnection* to;
    // A lower bound: messages are sent whole, so sent can pass total by up to 3999 bytes.
    size_t total;
    uint32_t tag;
    size_t sent = 0;
    size_t sentMessages = 0;
    size_t received = 0;
    size_t receivedMessages = 0;

    std::string message(size_t index) const {
      std::mt19937 gen(uint32_t(index * 2654435761u) ^ tag);
      // The size is 1 to 4000, never 0, because an empty message produces no segment and the
      // receiver would wait for it in vain.
      std::string m(1 + gen() % 4000, '\0');
      for (char& ch : m) ch = char(gen());
      return m;
    }
    template <typename Carry>
    void sendWhileRoom(Carry carry) {
      // A message adds at most 3 segments, so at most 902 wait, which stays inside the window of
      // 1024.
      while (sent < total && from->waitingSegments() < 900) {
        std::string m = message(sentMessages++);
        std::vector<std::string> out;
        ASSERT_EQ(from->send(m.data(), int(m.size()), out), 0);
        sent += m.size();
        carry(out);
      }
    }
    void check(const std::string& got) {
      // The expected index advances by one per arrival, so a lost, repeated or swapped message
      // shows up as a mismatch.
      std::string want = message(receivedMessages++);
      ASSERT_EQ(got, want) << "message " << receivedMessages - 1 << " on side " << tag;
      received += got.size();
    }
    // Both counts are 0 at the start, so comparing them alone would end the run before anything
    // was sent.
    bool receivedAll() const { return received >= total && receivedMessages == sentMessages; }
  };

  void carry(RelConnection* to, std::vector<std::string>& datagrams) {
    for (std::string& d : datagrams) {
      ++carried_;
      if (rng_() % 100 < 20) {
        ++dropped_;
        continue;
      }
      int copies = rng_() % 100 < 5 ? 2 : 1;
      duplicated_ += size_t(copies - 1);
      // Each copy draws its own delay of 10 to 49 ms, so a later datagram can overtake an earlier
      // one.
      for (int i = 0; i < copies; ++i) inFlight_.emplace(clock_.now + 10 + rng_() % 40, Datagram{to, d});
    }
    datagrams.clear();
  }

  void deliverDue(Side (&sides)[2]) {
    while (!inFlight_.empty() && inFlight_.begin()->first <= clock_.now) {
      // Taken out of the map before use, because the carry() below adds to it. New datagrams are
      // due at least 10 ms later, so this loop ends.
      Datagram d = std::move(inFlight_.begin()->second);
      inFlight_.erase(inFlight_.begin());
      // Datagrams for one end mix its peer's data with acknowledgements; any message delivered
      // there belongs to the side that sends towards it.
      Side& receiving = d.to == sides[0].to ? sides[0] : sides[1];
      std::vector<std::string> delivered, out;
      bool closed = false;
      ASSERT_EQ(d.to->input(d.bytes.data(), d.bytes.size(), delivered, out, closed), 0);
      for (const std::string& m : delivered) receiving.check(m);
      carry(d.to == &a_ ? &b_ : &a_, out);
    }
  }

  struct Datagram {
    RelConnection* to;
    std::string bytes;
  };

  std::mt19937 rng_;
  // Must stay above a_ and b_, whose initializers call clock_.fn().
  reltest::ManualClock clock_;
  RelConnection a_;
  RelConnection b_;
  std::multimap<uint64_t, Datagram> inFlight_;
  size_t carried_ = 0;
  size_t dropped_ = 0;
  size_t duplicated_ = 0;
};

}  // namespace

TEST(RelConnection, BackToBackOverALossyLinkDeliversEverythingOnceInOrder) {
  // 20% loss, 5% duplicates, 10-50 ms delays (reordering), numbering that
  // crosses 2^32 early in the run; both retransmission profiles.
  struct Case {
    // Sender a reaches number 0 after 3001 segments in the first case and 501 in the second. 10
    // MiB takes at least 7385 segments of 1420 bytes, so both cases cross the wrap.
    LossyPair::Profile profile;
    uint32_t seed;
  } cases[] = {{{false, 0xFFFFFFFFu - 3000}, 1}, {{true, 0xFFFFFFFFu - 500}, 2}};
  for (const Case& c : cases) {
    LossyPair pair(c.profile, c.seed);
    pair.run(10u << 20);
    // A failed ASSERT inside run() leaves only run(), so the test has to stop itself here.
    if (HasFatalFailure()) return;
    EXPECT_GT(pair.dropped(), pair.datagramsCarried() / 6);
    EXPECT_GT(pair.duplicated(), 0u);
  }
}
