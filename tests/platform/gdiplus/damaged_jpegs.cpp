#include "damaged_jpegs.h"

#include <algorithm>
#include <iterator>

#include "image_fixtures.h"

namespace {

using image_fixtures::MakeJpeg;
using image_fixtures::Solid;

// Offset of the first marker segment of `type` (FF type), walking the segments after SOI.
size_t MarkerAt(const std::vector<uint8_t>& jpeg, uint8_t type) {
    for (size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i] != 0xFF) return 0;
        if (jpeg[i + 1] == type) return i;
        i += 2 + ((static_cast<size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    }
    return 0;
}

std::vector<uint8_t> With(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

}  // namespace

std::vector<DamagedJpeg> DamagedJpegs() {
    const auto jpeg = MakeJpeg(16, 16, Solid(16, 16, 40, 90, 200, 255));
    const size_t scan = MarkerAt(jpeg, 0xDA), frame = MarkerAt(jpeg, 0xC0), tables = MarkerAt(jpeg, 0xC4);
    std::vector<DamagedJpeg> cases;
    auto header = jpeg;  // the JFIF segment's body overwritten, as a damaged download leaves it
    const uint8_t junk[] = {0x04, 0x04, 0x03, 0x04, 0x06, 0x05};
    std::copy(std::begin(junk), std::end(junk), header.begin() + 6);
    cases.push_back({"jfif body overwritten", header, true});
    for (uint8_t pattern : {0x00, 0xFF, 0x5A}) {
        auto scrambled = jpeg;
        for (size_t i = scan + 14; i + 2 < scrambled.size(); i += 2) scrambled[i] ^= pattern ? pattern : scrambled[i];
        cases.push_back({"scan scrambled with " + std::to_string(pattern), scrambled, true});
    }
    cases.push_back({"cut inside the scan", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + 16)), true});
    cases.push_back({"cut before the scan", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(scan)), false});
    // The Huffman tables turned into a comment: the standard tables stand in (as for motion
    // JPEG frames, which carry none).
    cases.push_back({"no Huffman tables", With(jpeg, tables + 1, 0xFE), true});
    cases.push_back({"twelve-bit samples", With(jpeg, frame + 4, 12), false});
    cases.push_back({"no components", With(jpeg, frame + 9, 0), false});
    cases.push_back({"not a JPEG", std::vector<uint8_t>(jpeg.begin() + 2, jpeg.end()), false});
    // Each scan is a pass over the whole image: a file of more than a few hundred is refused,
    // and a corrupt scan counts as one.
    const auto progressive = image_fixtures::MakeProgressiveJpeg(16, 16, 2);
    cases.push_back({"190 scans", progressive, true});
    cases.push_back({"316 scans", image_fixtures::MakeProgressiveJpeg(16, 16, 4), false});
    cases.push_back({"190 scans and 30 empty ones, each warned of", image_fixtures::WithEmptyScans(progressive, 30), false});
    cases.push_back({"190 scans and 50,000 empty ones", image_fixtures::WithEmptyScans(progressive, 50000), false});
    return cases;
}
