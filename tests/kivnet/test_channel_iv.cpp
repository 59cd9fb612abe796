/*
 * Tests the 16-byte CBC IVs: the one derived from a sequence id, as text and as raw bytes, and the
 * fixed one of the data channel.
 */
#include "kivnet/channel_iv.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kiv::udpcomm;

TEST(ChannelIv, RepeatsTheSignedDecimalSeqIdToSixteenCharacters) {
  struct Case {
    uint32_t seqId;
    const char* iv;
  };
  // 0x80000000 reads as -2147483648, eleven characters with its sign, and the first five, -2147,
  // are repeated to reach sixteen.
  const Case cases[] = {
      {0, "0000000000000000"},          {1, "1111111111111111"},          {7, "7777777777777777"},
      {42, "4242424242424242"},         {123, "1231231231231231"},        {12345678, "1234567812345678"},
      {1234567890, "1234567890123456"}, {0x7FFFFFFF, "2147483647214748"}, {0x80000000u, "-2147483648-2147"},
      {0xFFFFFFFFu, "-1-1-1-1-1-1-1-1"}, {0xFFFFFFFEu, "-2-2-2-2-2-2-2-2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(channelIv(c.seqId), c.iv) << c.seqId;
    EXPECT_EQ(std::memcmp(channelCbcIv(c.seqId).bytes, c.iv, 16), 0) << c.seqId;
  }
}

TEST(ChannelIv, DataChannelIvIsTheConstant) {
  EXPECT_EQ(std::memcmp(dataChannelCbcIv().bytes, "7531864209753186", 16), 0);
}
