/*
 * Checks the image decoder against small files that are built in memory, so the expected pixels,
 * delays and errors follow from the values given to the builders. Most tests pass the bytes to
 * Decode and read single pixels back through PixelAt; the allowance test also steps through a
 * reader from OpenImage frame by frame. Damaged inputs are made by cutting a valid file short or
 * overwriting some of its bytes. For refused files the tests expect a filled error string and an
 * image left without frames.
 */
#include <platform/image_codec.h>

#include <gtest/gtest.h>

#include <cstring>

#include "damaged_jpegs.h"
#include "image_fixtures.h"

using namespace image_fixtures;
using platform::codec::Decode;
using platform::codec::DecodePng;
using platform::codec::Image;

namespace {

// Straight BGRA of a decoded pixel as 0xAARRGGBB.
uint32_t PixelAt(const Image& image, size_t frame, int x, int y) {
    uint32_t v;
    // Pixels are packed row after row, four bytes each: (2, 2) in a 4-pixel-wide image starts at
    // byte (2 * 4 + 2) * 4 = 40. Copying the bytes avoids reading through a pointer that may be
    // misaligned, and relies on a little-endian machine to put alpha on top.
    std::memcpy(&v, image.frames[frame].pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4, 4);
    return v;
}

// Makes every pixel tell its own position: green is x * 10 and blue is y * 10, so swapped axes or
// channels show. Squares with odd x + y are opaque with full red, the others have no red and alpha
// 128. Beyond 25 columns or rows the products no longer fit a byte.
std::vector<uint8_t> Checker(int w, int h) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool on = (x + y) % 2;
            rgba.insert(rgba.end(), {uint8_t(on ? 255 : 0), uint8_t(x * 10), uint8_t(y * 10), uint8_t(on ? 255 : 128)});
        }
    }
    return rgba;
}

}  // namespace

TEST(Codec, PngKeepsStraightColourAndAlpha) {
    Image image;
    std::string error;
    ASSERT_TRUE(Decode(MakePng(4, 3, Checker(4, 3)).data(), MakePng(4, 3, Checker(4, 3)).size(), image, &error))
        << error;
    EXPECT_EQ(image.format, platform::codec::Format::Png);
    ASSERT_EQ(image.frames.size(), 1u);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(PixelAt(image, 0, 1, 0), 0xFFFF0A00u);
    // Pixel (2, 2) is an even square: alpha 128 with green and blue 20, or 0x14. Colour multiplied
    // by its alpha would read 0x0A instead.
    EXPECT_EQ(PixelAt(image, 0, 2, 2), 0x80001414u);
    EXPECT_EQ(image.frames[0].delayCs, 0);
}

TEST(Codec, JpegAndBmpDecodeToTheirPixels) {
    Image image;
    auto jpeg = MakeJpeg(16, 8, Solid(16, 8, 200, 100, 50, 255));
    ASSERT_TRUE(Decode(jpeg.data(), jpeg.size(), image, nullptr));
    EXPECT_EQ(image.format, platform::codec::Format::Jpeg);
    uint32_t p = PixelAt(image, 0, 8, 4);
    // JPEG is lossy, so a solid colour comes back only approximately.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 6);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 100, 6);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 50, 6);
    EXPECT_EQ(p >> 24, 0xFFu);

    auto bmp = MakeBmp(3, 2, Checker(3, 2));
    ASSERT_TRUE(Decode(bmp.data(), bmp.size(), image, nullptr));
    EXPECT_EQ(image.format, platform::codec::Format::Bmp);
    // The alpha byte is masked off: only the colour of the bitmap is checked here.
    EXPECT_EQ(PixelAt(image, 0, 1, 0) & 0xFFFFFF, 0xFF0A00u);
}

TEST(Codec, AJpegMissingComponentsDecodesTheSameEveryTime) {
    // Only the first component gets scan data, so the decoder has to fill in the others itself.
    // The test does not say with what, only that the result must be the same on each decode.
    const auto partial = ScanFirstComponentOnly(MakeJpeg(16, 16, Solid(16, 16, 10, 200, 30, 255)));
    ASSERT_FALSE(partial.empty());
    Image first, other, again;
    ASSERT_TRUE(Decode(partial.data(), partial.size(), first, nullptr));
    // A bright image of the same size in between leaves its buffers for the next decode.
    auto bright = MakeJpeg(16, 16, Solid(16, 16, 250, 10, 250, 255));
    ASSERT_TRUE(Decode(bright.data(), bright.size(), other, nullptr));
    ASSERT_TRUE(Decode(partial.data(), partial.size(), again, nullptr));
    ASSERT_EQ(first.frames.size(), 1u);
    ASSERT_EQ(again.frames.size(), 1u);
    // If the absent components were left as they were in memory, the second result could carry
    // traces of the bright picture.
    EXPECT_EQ(first.frames[0].pixels, again.frames[0].pixels);
}

TEST(Codec, GifFramesAreCompositedWithTheirDelays) {
    // Four R, G, B entries: black, red, green, blue.
    const std::vector<uint8_t> palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // After position, size and indices, each frame gives its delay in hundredths of a second, its
    // disposal (1 keeps the picture, 2 clears the frame's area) and its transparent index, with -1
    // for none.
    std::vector<GifFrame> frames = {
        {0, 0, 4, 4, std::vector<uint8_t>(16, 1), 0, 1, -1},
        // Index 0 is transparent: only the centre changes; then the area is cleared.
        {1, 1, 2, 2, {2, 0, 0, 2}, 5, 2, 0},
        {0, 0, 1, 1, {3}, 20, 1, -1},
    };
    auto gif = MakeGif(4, 4, palette, frames);
    Image image;
    std::string error;
    ASSERT_TRUE(Decode(gif.data(), gif.size(), image, &error)) << error;
    ASSERT_EQ(image.frames.size(), 3u);
    EXPECT_TRUE(image.animated);
    // A delay of 0 is passed on as it stands in the file, not raised to some minimum.
    EXPECT_EQ(image.frames[0].delayCs, 0);
    EXPECT_EQ(image.frames[1].delayCs, 5);
    EXPECT_EQ(image.frames[2].delayCs, 20);
    EXPECT_EQ(PixelAt(image, 0, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(image, 1, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(image, 1, 2, 1), 0xFFFF0000u);  // transparent index shows what was there
    EXPECT_EQ(PixelAt(image, 2, 1, 1), 0u);           // disposed to the background
    // The clearing covers only the 2 x 2 area of the second frame, so the red of the first one
    // remains in the corner.
    EXPECT_EQ(PixelAt(image, 2, 3, 3), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(image, 2, 0, 0), 0xFF0000FFu);
}

TEST(Codec, AnimatedPngBlendsAndDisposesItsFrames) {
    // After the pixels come the delay as numerator and denominator in seconds, the disposal (0
    // keep, 1 clear, 2 restore the previous picture) and the blending (0 replace, 1 draw over).
    std::vector<ApngFrame> frames = {
        {0, 0, 4, 4, Solid(4, 4, 255, 0, 0, 255), 1, 0, 0, 0},
        // Over the red: half-transparent blue; its area then goes back to transparent.
        {1, 1, 2, 2, Solid(2, 2, 0, 0, 255, 128), 3, 10, 1, 1},
        {0, 0, 1, 1, Solid(1, 1, 0, 255, 0, 255), 500, 1000, 0, 0},
        {3, 3, 1, 1, Solid(1, 1, 0, 255, 0, 255), 1, 3, 2, 0},
    };
    auto apng = MakeApng(4, 4, frames, 7);
    Image image;
    std::string error;
    ASSERT_TRUE(DecodePng(apng.data(), apng.size(), image, &error)) << error;
    ASSERT_EQ(image.frames.size(), 4u);
    EXPECT_EQ(image.loopCount, 7);
    // A denominator of 0 stands for 100, so 1/0 is one hundredth. The others are 3/10 s = 30,
    // 500/1000 s = 50 and 1/3 s = 33, with the fraction dropped.
    EXPECT_EQ(image.frames[0].delayCs, 1);
    EXPECT_EQ(image.frames[1].delayCs, 30);
    EXPECT_EQ(image.frames[2].delayCs, 50);
    EXPECT_EQ(image.frames[3].delayCs, 33);
    EXPECT_EQ(PixelAt(image, 0, 1, 1), 0xFFFF0000u);
    uint32_t mixed = PixelAt(image, 1, 1, 1);
    EXPECT_EQ(mixed >> 24, 0xFFu);
    // Blue at alpha 128 over opaque red leaves 255 - 128 = 127 of the red and gives 128 of blue.
    EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), 127, 2);
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 128, 2);
    EXPECT_EQ(PixelAt(image, 2, 1, 1), 0u);  // the region disposed to the background
    EXPECT_EQ(PixelAt(image, 2, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(image, 3, 3, 3), 0xFF00FF00u);
}

namespace {

// An animated PNG of `frames` solid 4 x 4 frames whose control chunk declares `declared`.
std::vector<uint8_t> ApngDeclaring(uint32_t declared, int frames) {
    std::vector<ApngFrame> all;
    // Each frame has its own shade of red, 0, 40, 80 and so on, and lasts a tenth of a second.
    for (int i = 0; i < frames; ++i) all.push_back({0, 0, 4, 4, Solid(4, 4, uint8_t(i * 40), 0, 0, 255), 1, 10, 0, 0});
    auto apng = MakeApng(4, 4, all, 0);
    // The frame count is the first field of the chunk, most significant byte first. Only this
    // number changes, so the file can hold more or fewer frames than it claims.
    PatchChunk(apng, "acTL", 0, {uint8_t(declared >> 24), uint8_t(declared >> 16), uint8_t(declared >> 8), uint8_t(declared)});
    return apng;
}

// A GIF of a width x height screen holding `frames` frames of one pixel.
std::vector<uint8_t> GifOfPixels(int width, int height, size_t frames) {
    // Each frame stores just one pixel, so the file stays small while its decoded frames have the
    // size of the whole screen.
    return MakeGif(width, height, {0, 0, 0, 255, 255, 255}, std::vector<GifFrame>(frames, {0, 0, 1, 1, {1}, 2, 1, -1}));
}

}  // namespace

// Nothing is decoded beyond what the file declares or outside the canvas that is charged for.
TEST(Codec, AnimationsDecodeNoMoreThanTheyDeclareInsideTheirCanvas) {
    // The limit itself is still accepted; one more frame is refused. For an animated PNG the
    // declared count decides, so claiming too many is refused even though only three frames are
    // present.
    const size_t most = platform::codec::kMostFrames;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t frames;  // 0: refused
    } cases[] = {
        {"APNG declaring its frames", ApngDeclaring(3, 3), 3},
        {"APNG declaring one of its three frames", ApngDeclaring(1, 3), 1},
        {"APNG declaring none", ApngDeclaring(0, 3), 0},
        {"APNG declaring more than the most frames", ApngDeclaring(uint32_t(most) + 1, 3), 0},
        {"GIF frame larger than its 1 x 1 screen",
         MakeGif(1, 1, {0, 0, 0, 255, 255, 255}, {{0, 0, 64, 64, std::vector<uint8_t>(64 * 64, 1), 0, 1, -1}}), 0},
        {"GIF frame reaching past its screen",
         MakeGif(4, 4, {0, 0, 0, 255, 255, 255}, {{2, 2, 4, 4, std::vector<uint8_t>(16, 1), 0, 1, -1}}), 0},
        {"GIF of the most frames", GifOfPixels(2, 2, most), most},
        {"GIF of one frame more", GifOfPixels(2, 2, most + 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        std::string error;
        EXPECT_EQ(Decode(c.bytes.data(), c.bytes.size(), image, &error), c.frames != 0) << error;
        // A refused animation must leave no frames behind, not even those that came before the
        // fault.
        EXPECT_EQ(image.frames.size(), c.frames);
        if (c.frames == 0) {
            EXPECT_FALSE(error.empty());
        }
    }
}

// The frames are counted from the file, then decoded one at a time: a caller charges each
// before it is made, and the whole decode stops at the allowance.
TEST(Codec, FramesAreReadOneAtATimeWithinTheAllowance) {
    const auto gif = GifOfPixels(64, 64, 10);
    // Each frame is charged as a full canvas, 16384 bytes, although the file stores a single pixel
    // for it.
    const uint64_t frameBytes = 64 * 64 * 4;
    std::string error;
    auto reader = platform::codec::OpenImage(gif.data(), gif.size(), &error);
    ASSERT_TRUE(reader) << error;
    // The count is known as soon as the reader is open, while no frame has been read yet.
    EXPECT_EQ(reader->frameCount(), 10u);
    EXPECT_EQ(reader->framesRead(), 0u);
    // The delay of the last frame can be asked for before that frame is decoded.
    EXPECT_EQ(reader->delayCs(9), 2);
    platform::codec::Frame frame;
    ASSERT_TRUE(reader->ReadFrame(frame, &error)) << error;
    EXPECT_EQ(frame.pixels.size(), frameBytes);
    EXPECT_EQ(reader->framesRead(), 1u);

    // The three allowances are 163840 bytes for exactly ten frames, one byte less, and enough for
    // one frame only.
    for (uint64_t allowance : {frameBytes * 10, frameBytes * 10 - 1, frameBytes}) {
        SCOPED_TRACE(allowance);
        Image image;
        const bool fits = allowance >= frameBytes * 10;
        EXPECT_EQ(Decode(gif.data(), gif.size(), image, &error, allowance), fits);
        // Running out is all or nothing: with room for one frame the result still has none, not
        // the first one.
        EXPECT_EQ(image.frames.size(), fits ? 10u : 0u);
    }
    // A screen of 256 MiB a frame is refused at its first frame, before anything is decoded.
    const auto wide = GifOfPixels(8192, 8192, 3);
    Image image;
    // 8192 * 8192 * 4 is 268435456 bytes, four times the 64 MiB allowed.
    EXPECT_FALSE(Decode(wide.data(), wide.size(), image, &error, uint64_t{64} << 20));
    // The exact message shows that the allowance stopped the decode and not some other check.
    EXPECT_EQ(error, "image frames exceed the allowance");
}

TEST(Codec, OverOnATransparentCanvasKeepsTheSourceAlpha) {
    // A fully transparent frame comes first, then half-transparent white is drawn over it.
    std::vector<ApngFrame> frames = {
        {0, 0, 2, 2, Solid(2, 2, 0, 0, 0, 0), 1, 100, 0, 0},
        {0, 0, 2, 2, Solid(2, 2, 255, 255, 255, 128), 1, 100, 0, 1},
    };
    auto apng = MakeApng(2, 2, frames, 0);
    Image image;
    ASSERT_TRUE(DecodePng(apng.data(), apng.size(), image, nullptr));
    // With nothing underneath, the result is the source itself: alpha 128 and white at full
    // strength. Blending that forgets to divide by the resulting alpha would darken the white to
    // 0x80.
    EXPECT_EQ(PixelAt(image, 1, 0, 0), 0x80FFFFFFu);
}

TEST(Codec, DamagedJpegsDecodeToTheirSizeOrFailAsTheirDamageSays) {
    for (const DamagedJpeg& c : DamagedJpegs()) {
        Image image;
        std::string error;
        // Both outcomes are legitimate here: each sample carries its own flag for whether its
        // damage still allows a picture.
        ASSERT_EQ(Decode(c.bytes.data(), c.bytes.size(), image, &error), c.decodes) << c.what << ": " << error;
        if (c.decodes) {
            ASSERT_EQ(image.frames.size(), 1u) << c.what;
            EXPECT_EQ(image.width, 16) << c.what;
            // Even a damaged file that decodes must deliver the full 1024 bytes, so callers can
            // rely on the size that goes with the dimensions.
            EXPECT_EQ(image.frames[0].pixels.size(), 16u * 16u * 4u) << c.what;
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
            EXPECT_TRUE(image.frames.empty()) << c.what;
        }
    }
}

TEST(Codec, BrokenAndOversizedFilesFailCleanly) {
    auto png = MakePng(8, 8, Solid(8, 8, 1, 2, 3, 255));
    auto gif = MakeGif(4, 4, {0, 0, 0, 255, 255, 255}, {{0, 0, 4, 4, std::vector<uint8_t>(16, 1), 10, 1, -1}});
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    cases.emplace_back("empty", std::vector<uint8_t>{});
    cases.emplace_back("noise", std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    cases.emplace_back("truncated png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));
    // The first 8 bytes of a PNG are its signature; no chunk follows.
    cases.emplace_back("png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8));
    auto huge = png;
    // Width and height are the first two fields of this chunk, four bytes each with the most
    // significant first.
    PatchChunk(huge, "IHDR", 0, {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0});  // 100000 x 100000
    cases.emplace_back("huge png", huge);
    auto wide = png;
    PatchChunk(wide, "IHDR", 0, {0x00, 0x00, 0x7F, 0xFF, 0x00, 0x00, 0x7F, 0xFF});  // 32767 x 32767
    cases.emplace_back("png over the pixel limit", wide);
    cases.emplace_back("truncated gif", std::vector<uint8_t>(gif.begin(), gif.end() - 6));
    auto hugeGif = gif;
    // Bytes 6 to 9 of a GIF hold the screen width and height, two bytes each.
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;  // 65535 x 65535 screen
    cases.emplace_back("huge gif", hugeGif);
    // 13 bytes are the 6-byte signature and the 7-byte screen description, with no palette or
    // frame after them.
    cases.emplace_back("gif header only", std::vector<uint8_t>(gif.begin(), gif.begin() + 13));
    auto jpeg = MakeJpeg(8, 8, Solid(8, 8, 1, 2, 3, 255));
    cases.emplace_back("truncated jpeg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20));
    // A Huffman table declaring far more than 256 codes.
    auto overfull = jpeg;
    for (size_t i = 2; i + 21 < overfull.size(); ++i) {
        if (overfull[i] == 0xFF && overfull[i + 1] == 0xC4) {
            // The marker and the length take four bytes and the table's class and number one more,
            // so the 16 code counts start at i + 5. Setting each to 255 declares 16 * 255 = 4080
            // codes.
            std::fill(overfull.begin() + static_cast<long>(i + 5), overfull.begin() + static_cast<long>(i + 21), 0xFF);
            break;
        }
    }
    // Makes sure that a table was found and changed; otherwise the case would hand over an intact
    // file.
    ASSERT_NE(overfull, jpeg);
    cases.emplace_back("jpeg huffman table over 256 codes", overfull);
    auto bmp = MakeBmp(8, 8, Solid(8, 8, 1, 2, 3, 255));
    std::vector<uint8_t> hugeBmp = bmp;
    // The width sits at offset 18, lowest byte first, so FF FF FF 00 reads as 16777215.
    hugeBmp[18] = hugeBmp[19] = hugeBmp[20] = 0xFF;  // width 16 M
    hugeBmp[21] = 0x00;
    cases.emplace_back("huge bmp", hugeBmp);
    // The second frame starts at (3, 3) and is 4 pixels wide and high, so it would reach 7 on a
    // canvas that ends at 4.
    std::vector<ApngFrame> outside = {{0, 0, 4, 4, Solid(4, 4, 1, 1, 1, 255), 1, 1, 0, 0},
                                      {3, 3, 4, 4, Solid(4, 4, 1, 1, 1, 255), 1, 1, 0, 0}};
    cases.emplace_back("apng frame outside the canvas", MakeApng(4, 4, outside, 0));
    auto noFrames = MakeApng(4, 4, {{0, 0, 4, 4, Solid(4, 4, 1, 1, 1, 255), 1, 1, 0, 0}}, 0);
    // Rename the only fcTL: the animation then has no frame at all.
    for (size_t i = 8; i + 4 < noFrames.size(); ++i) {
        if (std::memcmp(&noFrames[i], "fcTL", 4) == 0) std::memcpy(&noFrames[i], "xxXx", 4);
    }
    cases.emplace_back("apng without frames", noFrames);
    for (const auto& c : cases) {
        Image image;
        std::string error;
        EXPECT_FALSE(Decode(c.second.data(), c.second.size(), image, &error)) << c.first;
        EXPECT_FALSE(error.empty()) << c.first;
        EXPECT_TRUE(image.frames.empty()) << c.first;
    }
}

namespace {

// One row of indices or B, G, R bytes repeated, for the BMP fixtures.
std::vector<uint8_t> Rows(int height, const std::vector<uint8_t>& row) {
    // Since all rows are equal, it makes no difference to the expected pixels that bitmaps store
    // the bottom row first.
    std::vector<uint8_t> all;
    for (int y = 0; y < height; ++y) all.insert(all.end(), row.begin(), row.end());
    return all;
}

// Overwrites four bytes in the little-endian order of BMP header fields. The place must already
// exist, as the file is not extended.
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The reader takes four entries fewer than a file with a 12-byte header holds: four unused
// colours are added so that it gets the ones given.
std::vector<uint8_t> OsTwoPalette(std::vector<uint8_t> colours) {
    // Four entries of three bytes each go after the given colours, whose indices therefore stay
    // the same.
    colours.resize(colours.size() + 4 * 3, 0x77);
    return colours;
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& file, size_t size) {
    return std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(size));
}

}  // namespace

TEST(Codec, BmpsThatDoNotHoldTheirHeaderPaletteOrPixelsAreRefused) {
    const std::vector<uint8_t> twoColours = {0, 0, 0, 255, 0, 0};
    auto v4PaletteInHeader = MakeBmpRaw(108, 1, 8, 2, twoColours, Rows(2, {1, 0, 1, 0, 1, 0, 1, 0}));
    // Offset 10 says where the pixels start. 54 would suit a 40-byte header, but this one runs to
    // 14 + 108 = 122, which leaves no space for a palette before the pixels.
    Put32(v4PaletteInHeader, 10, 54);
    auto eightBit = MakeBmpRaw(40, 8, 3, 2, twoColours, Rows(2, {0, 1, 1}));
    auto outsidePalette = MakeBmpRaw(40, 8, 3, 2, twoColours, Rows(2, {0, 1, 5}));
    auto os2 = MakeBmpRaw(12, 8, 2, 2, OsTwoPalette({0, 0, 0, 255, 0, 0, 0, 255, 0}), Rows(2, {2, 1}));
    auto fourBit = MakeBmpRaw(108, 4, 5, 3, twoColours, Rows(3, {1, 0, 1, 0, 1}));
    auto trueColour = MakeBmpRaw(40, 24, 2, 2, {}, Rows(2, {1, 2, 3, 4, 5, 6}));
    auto pixelsInHeader = trueColour;
    // The two headers together end at 14 + 40 = 54, so 40 points back into them.
    Put32(pixelsInHeader, 10, 40);
    // 32-bit bit fields: three masks follow the 40-byte header.
    auto bitFields = MakeBmpRaw(40, 24, 1, 1, {}, {1, 2, 3});
    bitFields[28] = 32;
    Put32(bitFields, 30, 3);

    // Each case names the exact reason, so a file refused by a different check than the one it is
    // meant for fails the test. The cut sizes follow the 4-byte row alignment: an 8-bit row of 3
    // pixels has one padding byte, so removing 2 bytes takes a real pixel, while removing 1 would
    // lose padding only.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {"33-byte 1-bit file with a 108-byte header", BmpHeaderCutShort(), "BMP header cut short"},
        {"file header only", Prefix(eightBit, 14), "BMP header cut short"},
        {"40-byte header cut short", Prefix(eightBit, 40), "BMP header cut short"},
        {"pixels said to start inside the 108-byte header", v4PaletteInHeader, "BMP palette missing"},
        {"palette cut after one entry", Prefix(eightBit, 14 + 40 + 4), "BMP palette cut short"},
        {"12-byte header, palette cut short", Prefix(os2, 14 + 12 + 5), "BMP palette cut short"},
        {"pixel naming colour 5 of 2", outsidePalette, "BMP pixel outside its palette"},
        {"4-bit rows cut short", Prefix(fourBit, fourBit.size() - 5), "BMP pixels cut short"},
        {"8-bit last row cut short", Prefix(eightBit, eightBit.size() - 2), "BMP pixels cut short"},
        {"24-bit pixels said to start inside the header", pixelsInHeader, "BMP pixels start inside its header"},
        {"bit-field masks cut short", Prefix(bitFields, 14 + 40 + 6), "BMP colour masks cut short"},
        // Decoded, it would be 31 MB of pixels made one by one from bytes past its end.
        {"depth 36896 with no pixels", BmpOfAnOddDepthWithoutPixels(), "BMP pixels cut short"},
    };
    for (const auto& c : cases) {
        Image image;
        std::string error;
        EXPECT_FALSE(Decode(c.file.data(), c.file.size(), image, &error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
        EXPECT_TRUE(image.frames.empty()) << c.what;
    }
}

TEST(Codec, EveryPrefixOfABmpFailsOrDecodesLikeTheWholeFile) {
    // Palette entries are given as R, G, B, here black, red and blue, while 24-bit rows are given
    // as B, G, R: 10, 20, 30 is expected back as 0x1E140A.
    const std::vector<uint8_t> threeColours = {0, 0, 0, 255, 0, 0, 0, 0, 255};
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t firstPixel;  // bottom-left, 0xAARRGGBB
    } files[] = {
        {"1-bit, 40-byte header", MakeBmpRaw(40, 1, 9, 3, threeColours, Rows(3, {1, 0, 0, 0, 0, 0, 0, 0, 1})),
         0xFFFF0000u},
        {"4-bit, 108-byte header", MakeBmpRaw(108, 4, 3, 2, threeColours, Rows(2, {2, 1, 0})), 0xFF0000FFu},
        {"8-bit, 12-byte header, three colours",
         MakeBmpRaw(12, 8, 5, 2, OsTwoPalette(threeColours), Rows(2, {1, 2, 0, 1, 2})),
         0xFFFF0000u},
        {"24-bit, 40-byte header", MakeBmpRaw(40, 24, 3, 2, {}, Rows(2, {10, 20, 30, 1, 2, 3, 4, 5, 6})),
         0xFF1E140Au},
        {"32-bit", MakeBmp(3, 2, Solid(3, 2, 30, 20, 10, 255)), 0xFF1E140Au},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        Image whole;
        ASSERT_TRUE(Decode(f.file.data(), f.file.size(), whole, nullptr));
        // Decoded rows run from the top, so the bottom-left pixel is in row height - 1.
        EXPECT_EQ(PixelAt(whole, 0, 0, whole.height - 1), f.firstPixel);
        // Starts at the empty file and stops one byte short of the complete one.
        for (size_t size = 0; size < f.file.size(); ++size) {
            auto prefix = Prefix(f.file, size);
            Image image;
            std::string error;
            if (Decode(prefix.data(), prefix.size(), image, &error)) {
                // Only the last row's padding, which is never read, may be missing.
                ASSERT_EQ(image.frames.size(), 1u) << size;
                // A 24-bit row of 3 pixels has 9 bytes of colour and 3 of padding, so a file up to
                // 3 bytes short may still decode, but then it must give the complete picture.
                EXPECT_EQ(image.frames[0].pixels, whole.frames[0].pixels) << size << " bytes";
            } else {
                EXPECT_FALSE(error.empty()) << size << " bytes";
            }
        }
    }
}
