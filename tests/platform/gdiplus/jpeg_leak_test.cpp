// The JPEG decoder under the address sanitizer's leak check: every damaged file, whether it
// decodes or jumps out of libjpeg with an error, leaves nothing allocated behind. This test
// is built with -fsanitize=address; a leak fails it when the process ends.
#include <gtest/gtest.h>

#include "codec_common.h"
#include "damaged_jpegs.h"

namespace {

TEST(JpegLeaks, DamagedJpegsLeaveNothingBehind) {
    for (int round = 0; round < 3; ++round) {
        for (const DamagedJpeg& c : DamagedJpegs()) {
            platform::codec::Image image;
            std::string error;
            auto reader = platform::codec::OpenJpeg(c.bytes.data(), c.bytes.size(), &error);
            EXPECT_EQ(platform::codec::DecodeAll(reader.get(), image, &error, platform::codec::kMaxDecodedBytes), c.decodes)
                << c.what;
        }
    }
}

}  // namespace
