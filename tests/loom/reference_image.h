// Comparison of drawn pixels with a committed reference image: at most a share of the pixels
// may differ by more than a rounding in any colour channel. HARLUNE_UPDATE_REFERENCES=1
// rewrites the reference instead.
#pragma once

#include <cstdint>
#include <string>

namespace loom_test {

// Pixels are 32-bit blue, green, red, alpha; they are compared as opaque colours.
// maxDifferingPerMille: how many pixels in a thousand may differ by more than channelSlack.
void CompareWithReference(const uint32_t* pixels, int width, int height, const std::string& path,
                          int channelSlack = 8, int maxDifferingPerMille = 2);

}  // namespace loom_test
