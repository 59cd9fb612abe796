// Command types of the control channel (channel 0) and how the client treats
// each one on receipt.
#pragma once

#include <cstdint>

namespace kiv {
namespace udpcomm {
namespace cmdtype {

constexpr uint8_t kSessionInit = 0;
constexpr uint8_t kInitAnswer = 1;
constexpr uint8_t kSessionFailed = 2;
constexpr uint8_t kServerKeyChanged = 3;
constexpr uint8_t kRequest = 4;
constexpr uint8_t kOneWay = 5;  // client one-way message, server notification
constexpr uint8_t kResponse = 6;
constexpr uint8_t kRequestFragment = 7;
constexpr uint8_t kRequestLastFragment = 8;
constexpr uint8_t kOneWayFragment = 9;
constexpr uint8_t kOneWayLastFragment = 10;
constexpr uint8_t kResponseFragment = 11;
constexpr uint8_t kResponseLastFragment = 12;
constexpr uint8_t kAck = 13;
constexpr uint8_t kAddressChange = 14;
constexpr uint8_t kFailure = 16;
constexpr uint8_t kFailureFragment = 17;
constexpr uint8_t kFailureLastFragment = 18;
constexpr uint8_t kSessionClose = 19;
constexpr uint8_t kFinalResponse = 23;
constexpr uint8_t kFinalResponseFragment = 24;
constexpr uint8_t kFinalResponseLastFragment = 25;

// Every received body is sealed except these (and a server's 14 is not read).
inline bool isSealedOnReceipt(uint8_t cmd) {
  return cmd != kSessionFailed && cmd != kServerKeyChanged && cmd != kAddressChange;
}

// The command types the client acts on when the server sends them. Any other
// (a client's own kind, or one it does not know) is dropped unread: it gets
// no answer, so a packet sent back at the client cannot start an exchange.
inline bool isHandledOnReceipt(uint8_t cmd) {
  switch (cmd) {
    case kInitAnswer:
    case kSessionFailed:
    case kServerKeyChanged:
    case kOneWay:
    case kResponse:
    case kOneWayFragment:
    case kOneWayLastFragment:
    case kResponseFragment:
    case kResponseLastFragment:
    case kAck:
    case kAddressChange:
    case kFailure:
    case kFailureFragment:
    case kFailureLastFragment:
    case kSessionClose:
    case kFinalResponse:
    case kFinalResponseFragment:
    case kFinalResponseLastFragment: return true;
    default: return false;
  }
}

// Of those, the client acknowledges all but init answers (their handler does
// it), failure notices, acknowledgements and address changes.
inline bool isAckedOnReceipt(uint8_t cmd) {
  return isHandledOnReceipt(cmd) && cmd != kInitAnswer && cmd != kSessionFailed && cmd != kAck &&
         cmd != kAddressChange;
}

// The command types a session remembers having handled (the duplicate check):
// the handled ones but the unsealed notices.
inline bool isRecordedOnReceipt(uint8_t cmd) {
  return isHandledOnReceipt(cmd) && cmd != kSessionFailed && cmd != kServerKeyChanged && cmd != kAddressChange;
}

// The last fragment of a message carries the seqId of its first fragment.
inline bool isLastFragment(uint8_t cmd) {
  return cmd == kRequestLastFragment || cmd == kOneWayLastFragment || cmd == kResponseLastFragment ||
         cmd == kFailureLastFragment || cmd == kFinalResponseLastFragment;
}

}  // namespace cmdtype
}  // namespace udpcomm
}  // namespace kiv
