// The layouts a close, a final answer and its fragments must have: a copy of
// another packet the server sealed, sent back with one of their command
// bytes, reads as its own kind and is refused.
#include "kivnet/control_body_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_bodies.h"
#include "kivnet/pack.h"

using namespace kiv::udpcomm;

namespace {

constexpr uint64_t kSessionId = 0x1122334455667788ull;
const std::string kClientKey(32, '\x5a');
constexpr uint32_t kCallId = 80123;  // a number the client gave a call

// The client's numbers, up to and past its call's.
SeqIdCounter clientNumbers() {
  SeqIdCounter numbers(80100);
  while (numbers.next() != kCallId + 5) {
  }
  return numbers;
}

bool fits(uint8_t cmd, const std::string& fields) {
  static const SeqIdCounter numbers = clientNumbers();
  return bodyFitsCommand(cmd, fields, kSessionId, kClientKey, numbers);
}

// The fields as the receiver sees them: zero padding after the seqId and the
// fields up to the seal's block.
std::string opened(const std::string& fields) {
  std::string out = fields;
  out.resize(((4 + fields.size() + 15) / 16) * 16 - 4, '\0');
  return out;
}

}  // namespace

TEST(ControlBodyShape, EachCommandTakesOnlyItsOwnLayout) {
  const std::string payload = compressPayload("a reply of a few words");
  const struct Body {
    const char* kind;
    std::string fields;
  } bodies[] = {
      {"init answer", opened(writeInitAnswerFields(InitAnswerFields{kClientKey, kSessionId, "", 77001, 9}))},
      {"acknowledgement", opened(writeAckFields({AckRange{77002, 77002}}))},
      {"acknowledgement of three ranges", opened(writeAckFields({{77002, 77004}, {77007, 77007}, {77011, 77020}}))},
      {"response", opened(writePayloadFields(PayloadFields{kCallId, 0, payload}, false))},
      {"notification", opened(writePayloadFields(PayloadFields{0, 0, payload}, false))},
      {"failure", opened(writePayloadFields(PayloadFields{kCallId, 0, compressPayload("no")}, false))},
      {"last fragment", opened(writePayloadFields(PayloadFields{kCallId, 77003, payload}, true))},
      {"close", opened(writeSessionRefFields(SessionRefFields{kSessionId, std::string(32, 'k')}))},
      {"empty", opened("")},
      {"unknown", opened(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11", 17))},
  };
  const uint8_t commands[] = {cmdtype::kSessionClose, cmdtype::kFinalResponse, cmdtype::kFinalResponseFragment,
                              cmdtype::kFinalResponseLastFragment};
  // Columns in the order of `commands`: 19, 23, 24, 25.
  const struct {
    const char* kind;
    bool fits[4];
  } expected[] = {
      {"init answer", {false, false, false, false}},
      {"acknowledgement", {false, false, false, false}},
      {"acknowledgement of three ranges", {false, false, false, false}},
      {"response", {false, true, true, false}},
      // Laid out as an answer, but its reqId is none of the client's numbers.
      {"notification", {false, false, false, false}},
      {"failure", {false, true, true, false}},
      {"last fragment", {false, false, false, true}},
      {"close", {true, false, false, false}},
      {"empty", {true, false, false, false}},
      // A server's close has no fixed body: what reads as no other kind ends the session.
      {"unknown", {true, false, false, false}},
  };
  ASSERT_EQ(sizeof bodies / sizeof bodies[0], sizeof expected / sizeof expected[0]);
  for (size_t b = 0; b < sizeof bodies / sizeof bodies[0]; ++b) {
    ASSERT_STREQ(bodies[b].kind, expected[b].kind);
    for (size_t c = 0; c < 4; ++c)
      EXPECT_EQ(fits(commands[c], bodies[b].fields), expected[b].fits[c])
          << bodies[b].kind << " as cmdtype " << int(commands[c]);
  }
}

TEST(ControlBodyShape, LengthsThatRunPastTheBodyOrLeaveBytesBehindAreRefused) {
  const std::string payload = "0123456789";
  std::string fields = writePayloadFields(PayloadFields{kCallId, 0, payload}, false);
  EXPECT_TRUE(fits(cmdtype::kFinalResponse, opened(fields)));
  // The length one past what is there.
  std::string longer = fields;
  kiv::storeBe32(reinterpret_cast<uint8_t*>(&longer[4]), uint32_t(payload.size() + 1));
  EXPECT_FALSE(fits(cmdtype::kFinalResponse, longer));
  // A byte that is not padding after the payload.
  std::string trailing = opened(fields);
  trailing.back() = '\x01';
  EXPECT_FALSE(fits(cmdtype::kFinalResponse, trailing));
  // A whole block of zeros after it is more than a seal pads.
  EXPECT_FALSE(fits(cmdtype::kFinalResponse, opened(fields) + std::string(16, '\0')));
  // Too short to hold the length.
  EXPECT_FALSE(fits(cmdtype::kFinalResponseLastFragment, std::string(4, '\0') + "\x01"));
  // Command types that do not end a session are not looked at.
  EXPECT_TRUE(fits(cmdtype::kResponse, "\x01"));
}
