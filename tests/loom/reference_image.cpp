/*
 * Checks a drawn picture against a PNG on disk, leaving room for small drawing differences. The
 * pixels are first copied to bytes as opaque colours. An environment variable then decides whether
 * they are written out as the new reference, with no comparison, or compared by size and pixel by
 * pixel.
 */
#include "reference_image.h"

#include <platform/image_codec.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace loom_test {

void CompareWithReference(const uint32_t* pixels, int width, int height, const std::string& path, int channelSlack,
                          int maxDifferingPerMille) {
    std::vector<uint8_t> actual(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        uint32_t p = pixels[i] | 0xFF000000u;
        std::memcpy(actual.data() + i * 4, &p, 4);
    }
    const char* update = std::getenv("HARLUNE_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(platform::codec::WritePng(path, actual.data(), width, height, nullptr)) << path;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << path << " is missing; run with HARLUNE_UPDATE_REFERENCES=1 to make it";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    platform::codec::Image expected;
    ASSERT_TRUE(platform::codec::DecodePng(bytes.data(), bytes.size(), expected, nullptr)) << path;
    ASSERT_EQ(expected.width, width) << path;
    ASSERT_EQ(expected.height, height) << path;
    const std::vector<uint8_t>& want = expected.frames[0].pixels;
    int differing = 0;
    for (size_t i = 0; i < actual.size(); i += 4) {
        int worst = 0;
        // A pixel is judged by its worst colour channel, alpha left out. With a slack of 8, a
        // difference of 8 passes and 9 counts the pixel once.
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(actual[i + c] - want[i + c]));
        if (worst > channelSlack) ++differing;
    }
    // With the defaults a 200 x 150 picture may have 30000 * 2 / 1000 = 60 differing pixels. The
    // division rounds down, so below 500 pixels none may differ.
    EXPECT_LE(differing, width * height * maxDifferingPerMille / 1000) << path << ": " << differing << " pixels differ";
}

}  // namespace loom_test
