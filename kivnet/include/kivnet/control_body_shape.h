// Whether the opened body of a server's control packet has the shape its
// command byte calls for. The seal covers the seqId and the fields but not the
// command byte, so a copy of any packet the server sealed (an init answer, an
// answer, an acknowledgement) could come back as a close or as a final answer;
// the kinds that end a session are taken only with their own kind's layout.
// Threads: any. Lock: none (pure functions).
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/seq_counter.h"

namespace kiv {
namespace udpcomm {

// `fields` are what followed the seqId inside the seal, zero padding
// included; `sessionId` the header's; `clientPublicKey` the session's own,
// which only an init answer echoes; `clientNumbers` the numbers the client
// gave its packets, one of which a final answer's reqId must be. True for
// command types not checked.
//   19 (close): the client's own close layout naming the session, or an
//      empty body; refused when it reads as another kind (init answer,
//      acknowledgement ranges, an answer, notification or fragment).
//   23, 24: u32 reqId, str payload, then only zero padding.
//   25: u32 reqId, u32 first seqId, str payload, then only zero padding.
//   23 to 25 are refused when their reqId is no number of the client's (a
//   notification's), or they read as an init answer or as a close naming the
//   session (whose layout a last fragment shares).
bool bodyFitsCommand(uint8_t cmd, const std::string& fields, uint64_t sessionId, const std::string& clientPublicKey,
                     const SeqIdCounter& clientNumbers);

}  // namespace udpcomm
}  // namespace kiv
