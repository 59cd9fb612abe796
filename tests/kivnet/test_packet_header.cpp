/*
 * Pins down the 16-byte UDP packet header and the rules tied to its command byte. The header tests
 * write and read fixed bytes through the pack writer and reader; the others are tables giving, per
 * command, the network type to send and what is done with a packet on receipt.
 */
#include "kivnet/packet_header.h"

#include <gtest/gtest.h>

#include "kivnet/command_types.h"

using namespace kiv::udpcomm;

TEST(UdpPacketHeader, WritesSixteenBigEndianBytes) {
  UdpPacketHeader h;
  h.seqId = 0x01020304;
  h.netType = 6;
  h.cmdType = cmdtype::kAck;
  h.sessionId = 0x1122334455667788ULL;
  std::string out = "ab";
  kiv::PackWriter w(out, 2);
  UdpPacketHeader::write(w, h);
  // The length 18 is given because the text contains zero bytes. After "ab" come the sequence
  // number, network type, a reserved byte, command 0x0d, a second reserved byte and the session
  // id; the reserved bytes are zero without being set.
  EXPECT_EQ(out, std::string("ab\x01\x02\x03\x04\x06\x00\x0d\x00\x11\x22\x33\x44\x55\x66\x77\x88", 18));
}

TEST(UdpPacketHeader, ReadsEveryFieldAndLeavesTheBody) {
  // The literal is split before "body" because a hex escape takes every hex digit that follows,
  // and 'b' is one.
  std::string bytes("\xff\xff\xff\xfe\x13\x07\x06\x09\x00\x00\x00\x00\x00\x00\x00\x2a" "body", 20);
  kiv::PackReader r(bytes);
  UdpPacketHeader h = UdpPacketHeader::read(r);
  EXPECT_EQ(h.seqId, 0xFFFFFFFEu);
  EXPECT_EQ(h.netType, 0x13);
  EXPECT_EQ(h.reserved1, 7);
  EXPECT_EQ(h.cmdType, 6);
  EXPECT_EQ(h.reserved2, 9);
  EXPECT_EQ(h.sessionId, 42u);
  EXPECT_EQ(r.remaining(), 4u);
}

TEST(UdpPacketHeader, FewerThanSixteenBytesThrowLengthError) {
  for (size_t n = 0; n < 16; ++n) {
    std::string bytes(n, '\x01');
    kiv::PackReader r(bytes);
    try {
      UdpPacketHeader::read(r);
      ADD_FAILURE() << n << " bytes read as a header";
    } catch (kiv::PACKRETCODE code) {
      EXPECT_EQ(code, kiv::PACK_LENGTH_ERROR);
      // Even with 15 bytes, where the sequence number alone could be read, the position stays at
      // 0, so the size is settled before any field is consumed.
      EXPECT_EQ(r.position(), 0u);
    }
  }
}

TEST(UdpPacketHeader, NetworkTypeByteDependsOnTheCommand) {
  struct Case {
    uint8_t cmd, sessionNetType, expect;
  };
  // Acknowledgements, requests and one-way packets carry 6 whatever the session's type. The
  // session commands carry the session's own type cut to its low four bits, so 0x1F becomes 0x0F.
  const Case cases[] = {
      {cmdtype::kAck, 3, 6},          {cmdtype::kRequest, 3, 6}, {cmdtype::kOneWay, 3, 6},
      {cmdtype::kSessionInit, 3, 3},  {cmdtype::kAddressChange, 3, 3}, {cmdtype::kSessionClose, 3, 3},
      {cmdtype::kSessionInit, 0x1F, 0x0F},
  };
  for (const Case& c : cases) EXPECT_EQ(headerNetTypeFor(c.cmd, c.sessionNetType), c.expect) << int(c.cmd);
}

TEST(CommandTypes, ReceiptRules) {
  // cmdtype, handled, sealed, acknowledged and remembered on receipt, last fragment
  struct Case {
    uint8_t cmd;
    bool handled, sealed, acked, recorded, last;
  };
  // The rules are independent and none can be derived from another: 1 and 13 are remembered but
  // not acknowledged, 3 is acknowledged but not remembered, and 8 counts as a last fragment though
  // it is not handled.
  const Case cases[] = {
      {1, true, true, false, true, false},    {2, true, false, false, false, false},
      {3, true, false, true, false, false},   {5, true, true, true, true, false},
      {6, true, true, true, true, false},     {9, true, true, true, true, false},
      {10, true, true, true, true, true},     {11, true, true, true, true, false},
      {12, true, true, true, true, true},     {13, true, true, false, true, false},
      {14, true, false, false, false, false}, {16, true, true, true, true, false},
      {17, true, true, true, true, false},    {18, true, true, true, true, true},
      {19, true, true, true, true, false},    {23, true, true, true, true, false},
      {24, true, true, true, true, false},    {25, true, true, true, true, true},
      // The client's own kinds and unknown ones are dropped unanswered.
      {0, false, true, false, false, false},  {4, false, true, false, false, false},
      {8, false, true, false, false, true},   {15, false, true, false, false, false},
      {77, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    // The cast to int makes a failure print the command as a number; a `uint8_t` would be streamed
    // as a character.
    EXPECT_EQ(cmdtype::isHandledOnReceipt(c.cmd), c.handled) << int(c.cmd);
    EXPECT_EQ(cmdtype::isSealedOnReceipt(c.cmd), c.sealed) << int(c.cmd);
    EXPECT_EQ(cmdtype::isAckedOnReceipt(c.cmd), c.acked) << int(c.cmd);
    EXPECT_EQ(cmdtype::isRecordedOnReceipt(c.cmd), c.recorded) << int(c.cmd);
    EXPECT_EQ(cmdtype::isLastFragment(c.cmd), c.last) << int(c.cmd);
  }
}
