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
            EXPECT_EQ(platform::codec::DecodeJpeg(c.bytes.data(), c.bytes.size(), image, &error), c.decodes) << c.what;
        }
    }
}

}  // namespace
