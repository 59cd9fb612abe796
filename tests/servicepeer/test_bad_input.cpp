/*
 * Sends damaged, forged and repeated datagrams to a running peer and checks that each is dropped
 * and counted under its own reason. The helpers build from the inside out: call fields are sealed
 * under a session key into a control packet, which then gets the outer layer, while a record with
 * a wrong CRC or too little data is enciphered by hand. The peer works on its own thread, so the
 * tests poll its counters until the expected change shows. Each test ends with an echo call, which
 * must still be answered after the bad traffic.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "kivnet/aes_cbc.h"
#include "kivnet/command_types.h"
#include "kivnet/control_bodies.h"
#include "kivnet/control_seal.h"
#include "kivnet/crc32.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"
#include "peer_fixture.h"

namespace servicepeer_test {

using namespace kiv;
using namespace kiv::udpcomm;
using servicepeer::PeerCounters;

namespace {

// An outer record enciphered by hand, with a CRC of our choosing.
std::string outerRecord(const std::string& data, uint32_t crc) {
  std::string record;
  // The writer appends to record itself, so the fields land in the order of these calls.
  PackWriter w(record);
  w.writeUint32(1234);
  w.writeUint32(kOuterMagicCrc);
  w.writeString(data);
  w.writeUint32(crc);
  // CBC works on whole blocks, and the + 1 leaves at least one zero byte after the CRC. The resize
  // has to come before the pointer below is taken, because it may move the buffer.
  record.resize(paddedToBlock(record.size() + 1), '\0');
  AesCbcCipher cipher(kOuterLayerKey);
  auto* p = reinterpret_cast<uint8_t*>(&record[0]);
  cipher.encrypt(p, p, record.size(), cbcIvFromText(kOuterLayerIv));
  return record;
}

// The first byte tells the peer what follows: 0 for a control packet, while the channel case below
// starts with 1. The byte is built by count because the literal "\0" would convert to an empty
// string.
std::string controlDatagram(const std::string& packet) { return ShufPacket(std::string(1, '\0') + packet); }

// Session id and key are separate arguments so that a case can pair a valid session with a foreign
// key, or a valid key with an unknown session.
std::string callPacket(uint64_t sessionId, uint32_t seq, const std::string& sessionKey, const std::string& fields) {
  UdpPacketHeader h;
  h.seqId = seq;
  h.netType = 6;
  h.cmdType = cmdtype::kRequest;
  h.sessionId = sessionId;
  AesCbcCipher cipher(sessionKey);
  return sealedControlPacket(cipher, h, fields);
}

}  // namespace

using BadInput = PeerTest;

TEST_F(BadInput, EachKindOfBadDatagramIsDroppedAndCounted) {
  std::atomic<int> handled{0};
  peer->registerHandler("count", [&](const servicepeer::CallContext&, const std::string&) {
    ++handled;
    return servicepeer::CallReply::response("ok");
  });
  auto client = connectedClient();
  uint64_t sid = client->sessionId();
  // The payload repeats the seqId of the packet header, so callers pass the same number to both.
  auto fieldsFor = [&](uint32_t seq) { return writePayloadFields(PayloadFields{seq, 0, buildCallBody("count", "p")}, false); };

  struct Case {
    const char* name;
    std::string datagram;
    uint64_t PeerCounters::*counter;
  };
  // This packet is built now but sent whole only after the loop, so its seqId is still new to the
  // peer then.
  uint32_t seq = client->nextSeq();
  std::string good = controlDatagram(callPacket(sid, seq, client->sessionKey(), fieldsFor(seq)));
  uint32_t seq2 = client->nextSeq();
  // Each entry is meant to fail at one stage only. The two-byte record carries a correct CRC, so
  // only its shortness is wrong, and the 32-byte cut keeps whole cipher blocks, so it still
  // deciphers but its data length points past the end. Strings that begin with a zero byte are
  // given explicit lengths, since they would otherwise end there.
  const Case cases[] = {
      {"empty datagram", std::string(), &PeerCounters::droppedNotOurs},
      {"shorter than a block", std::string(15, 'x'), &PeerCounters::droppedNotOurs},
      {"noise", randomBytes(333, 1), &PeerCounters::droppedNotOurs},
      {"bad CRC", outerRecord(std::string("\0abcdefgh", 9), 0xDEADBEEF), &PeerCounters::droppedBadCrc},
      {"length past the record", good.substr(0, 32), &PeerCounters::droppedTruncated},
      {"data of two bytes", outerRecord(std::string("\0a", 2), crc32Of("\0a", 2)), &PeerCounters::droppedTruncated},
      {"control packet under 16 bytes", controlDatagram(std::string(10, '\0')), &PeerCounters::droppedTruncated},
      {"unknown session", controlDatagram(callPacket(sid + 1, seq2, client->sessionKey(), fieldsFor(seq2))),
       &PeerCounters::droppedUnknownSession},
      {"sealed under another key",
       controlDatagram(callPacket(sid, seq2, "0123456789ABCDEF0123456789ABCDEF", fieldsFor(seq2))),
       &PeerCounters::droppedWrongKey},
      {"call body cut short", controlDatagram(callPacket(sid, client->nextSeq(), client->sessionKey(), std::string(4, '\0'))),
       &PeerCounters::droppedTruncated},
      {"corrupt compressed parameter",
       [&] {
         // One number serves both header and payload, which two calls of nextSeq() would not give.
         uint32_t s = client->nextSeq();
         std::string callBody = writeMethodBody(MethodBody{"count", std::string("\x01\xff\xff\xff\xff", 5)});
         return controlDatagram(callPacket(sid, s, client->sessionKey(), writePayloadFields(PayloadFields{s, 0, callBody}, false)));
       }(),
       &PeerCounters::droppedMalformed},
      {"channel packet of an unknown session", std::string(ShufPacket(std::string("\x01", 1) + std::string(40, '\x07'))),
       &PeerCounters::droppedUnknownSession},
  };
  for (const Case& c : cases) {
    // A fresh snapshot for each case lets the checks ask for exactly one more. The total must also
    // grow by one, which catches a datagram counted under a second reason.
    PeerCounters before = peer->counters();
    client->sendRaw(c.datagram);
    EXPECT_TRUE(eventually([&] { return peer->counters().*(c.counter) == before.*(c.counter) + 1; })) << c.name;
    EXPECT_EQ(peer->counters().droppedTotal(), before.droppedTotal() + 1) << c.name;
  }
  EXPECT_EQ(handled.load(), 0);

  // The good packet is handled once; the same packet again is a duplicate,
  // acknowledged again but not handled.
  client->sendRaw(good);
  // Waiting for the first copy to be handled makes sure that the next one arrives as a duplicate.
  ASSERT_TRUE(eventually([&] { return handled.load() == 1; }));
  client->sendRaw(good);
  EXPECT_TRUE(eventually([&] { return peer->counters().droppedDuplicate == 1; }));
  EXPECT_EQ(handled.load(), 1);
  size_t acksOfSeq = 0;
  EXPECT_TRUE(eventually([&] {
    client->receive(10);
    // The client's list of acks keeps growing, so each poll counts again from zero.
    acksOfSeq = 0;
    for (const AckRange& r : client->acksSeen())
      if (seq >= r.begin && seq <= r.end) ++acksOfSeq;
    return acksOfSeq == 2;
  }));

  // Still serving.
  auto answer = client->awaitAnswer(client->sendCall("echo", "alive"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes, "alive");
}

TEST_F(BadInput, AFloodOfRandomDatagramsChangesNothing) {
  auto client = connectedClient();
  const size_t n = 5000;
  // Lengths run from 0 to 1499 and the seeds are fixed, so each run sends the same bytes.
  for (size_t i = 0; i < n; ++i) client->sendRaw(randomBytes(i % 1500, uint32_t(i) + 100));
  ASSERT_TRUE(eventually([&] { return peer->counters().droppedTotal() == n; }, 5000));
  PeerCounters c = peer->counters();
  EXPECT_EQ(c.droppedNotOurs + c.droppedTruncated + c.droppedBadCrc, n);
  EXPECT_EQ(peer->sessions().size(), 1u);
  auto answer = client->awaitAnswer(client->sendCall("echo", "alive"));
  ASSERT_TRUE(answer);
}

TEST_F(BadInput, AckRangesThatCannotNameAPacketAreIgnored) {
  auto client = connectedClient();
  // With automatic acks off, the notification stays pending until the ranges sent by hand below
  // clear it.
  client->setAcking(false);
  ASSERT_TRUE(peer->sendNotification(client->sessionId(), "n", "x"));
  auto p = client->receive(1000);
  ASSERT_TRUE(p);
  uint32_t s = p->header.seqId;
  // An inverted range, one naming 0xFFFFFFFF, then the real one: the bad
  // ranges are skipped, the good one still counts.
  client->sendAck({AckRange{s + 5, s}, AckRange{1, 0xFFFFFFFFu}, AckRange{s, s}});
  EXPECT_TRUE(eventually([&] { return peer->sessions().at(0).unacknowledged == 0; }));
  // A range over nearly all seqIds costs no more than a small one.
  client->sendAck({AckRange{1, 0xFFFFFFFEu}});
  // The one-second limit is the actual check: stepping through some four billion ids on the peer's
  // thread would delay this answer.
  auto answer = client->awaitAnswer(client->sendCall("echo", "quick"), 1000);
  ASSERT_TRUE(answer);
}

}  // namespace servicepeer_test
