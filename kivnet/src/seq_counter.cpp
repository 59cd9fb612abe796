/*
 * Draws a client's first sequence number at random from 0x80000000 to 0xBFFFFFFF, at least
 * 0x40000000 steps before the 32-bit wrap.
 */
#include "kivnet/seq_counter.h"

#include <sodium.h>

namespace kiv {
namespace udpcomm {

namespace {

constexpr uint32_t kClientNumbersFrom = 0x80000000u;
constexpr uint32_t kClientStartSpan = 0x40000000u;

}  // namespace

uint32_t clientFirstSeqId() {
  uint32_t draw = 0;
  randombytes_buf(&draw, sizeof draw);
  return kClientNumbersFrom + draw % kClientStartSpan;
}

}  // namespace udpcomm
}  // namespace kiv
