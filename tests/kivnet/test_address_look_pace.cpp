// How often sends make a session look for its local address, asked every 10 ms as a resend
// loop and a busy tunnel ask.
#include <gtest/gtest.h>

#include <vector>

#include "kivnet/address_look_pace.h"

namespace {

using kiv::udpcomm::AddressLookPace;

constexpr uint64_t kStart = 1700000000000ull;

// The times, from kStart, of the looks made while asked every 10 ms for `forMs`, with a socket
// or without one.
std::vector<uint64_t> looksOver(AddressLookPace& pace, uint64_t& now, uint64_t forMs, bool withoutSocket) {
  std::vector<uint64_t> looks;
  for (const uint64_t end = now + forMs; now < end; now += 10)
    if (pace.due(now, withoutSocket)) looks.push_back(now - kStart);
  return looks;
}

TEST(AddressLookPace, LooksWithoutAnAddressSpaceOutUntilASocketOrTheSystemsWordComes) {
  AddressLookPace pace;
  uint64_t now = kStart;
  // A socket to judge: every 100 ms.
  EXPECT_EQ(looksOver(pace, now, 400, false), (std::vector<uint64_t>{0, 100, 200, 300}));
  // The network away: 100, 200, 400, 800 ms apart, then a second at most.
  EXPECT_EQ(looksOver(pace, now, 5000, true),
            (std::vector<uint64_t>{400, 600, 1000, 1800, 2800, 3800, 4800}));
  // The system's word: the next looks are close again, then space out again.
  pace.networkChanged();
  EXPECT_EQ(looksOver(pace, now, 1000, true), (std::vector<uint64_t>{5400, 5600, 6000}));
  // A socket again: the gap then running is waited out, then every 100 ms.
  EXPECT_EQ(looksOver(pace, now, 1000, false), (std::vector<uint64_t>{6800, 6900, 7000, 7100, 7200, 7300}));
}

}  // namespace
