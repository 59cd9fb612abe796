/*
 * Drives the flat GDI+ API from start to shutdown: images decode from memory streams and files,
 * frames are selected, pixels are locked and read back, and a bitmap is saved and loaded again.
 * The images come as byte vectors from image_fixtures and mostly pass through FromBytes, which
 * hides the stream. Pixels are checked as 32-bit words read from Scan0, so opaque red is
 * 0xFFFF0000. The library has to be started before a decode succeeds; the fixture does this around
 * the tests that use it. A lock is released before the next one is taken, and a bitmap is disposed
 * of at the end of its use.
 */
#include <gdiplus.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "image_fixtures.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace image_fixtures;

namespace {

// Starts GDI+ before a test body and shuts it down afterwards, so no test inherits a running
// library from the one before it.
class GdiplusSession : public ::testing::Test {
protected:
    void SetUp() override {
        GdiplusStartupInput input;
        // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs; that
        // is why token_ starts at 0 rather than undefined.
        ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(token_); }
    ULONG_PTR token_ = 0;
};

// Decodes bytes the way the program does: through a memory stream.
Status FromBytes(const std::vector<uint8_t>& bytes, GpBitmap** bitmap) {
    IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    if (!stream) return OutOfMemory;
    Status status = GdipCreateBitmapFromStream(stream, bitmap);
    // The stream goes before the caller touches the bitmap, so later locks and frame selections
    // must work without the caller's reference to it.
    stream->Release();
    return status;
}

// Widens byte by byte, which is right for ASCII only; the paths from TempPath are ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The process id keeps test runs going on at the same time from writing to each other's files.
std::string TempPath(const char* name) { return "/tmp/harlune_gdiplus_" + std::to_string(getpid()) + "_" + name; }

}  // namespace

// A plain TEST rather than TEST_F, because the fixture would already have started the library.
TEST(Gdiplus, NothingDecodesBeforeStartup) {
    auto png = MakePng(1, 1, Solid(1, 1, 1, 2, 3, 255));
    // A non-null start value, so that the null check below proves the failed call wrote to the
    // pointer.
    GpBitmap* bitmap = reinterpret_cast<GpBitmap*>(1);
    EXPECT_EQ(FromBytes(png, &bitmap), GdiplusNotInitialized);
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(GdiplusSession, AnimatedGifHasTimeFramesAndADelayProperty) {
    // Two full-size frames over a black and white palette: the first all white with delay 0, the
    // second all black with delay 5.
    auto gif = MakeGif(2, 2, {0, 0, 0, 255, 255, 255},
                       {{0, 0, 2, 2, {1, 1, 1, 1}, 0, 1, -1}, {0, 0, 2, 2, {0, 0, 0, 0}, 5, 1, -1}});
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(FromBytes(gif, &bitmap), Ok);
    UINT count = 0;
    ASSERT_EQ(GdipImageGetFrameCount(bitmap, &FrameDimensionTime, &count), Ok);
    EXPECT_EQ(count, 2u);
    UINT size = 0;
    // Property items are read in two steps: ask for the size, then fetch into a buffer of that
    // size. The buffer holds the PropertyItem and the value it points to.
    ASSERT_EQ(GdipGetPropertyItemSize(bitmap, PropertyTagFrameDelay, &size), Ok);
    std::vector<BYTE> buffer(size);
    auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
    ASSERT_EQ(GdipGetPropertyItem(bitmap, PropertyTagFrameDelay, size, item), Ok);
    // One 4-byte delay per frame: 2 x 4 = 8 bytes, with the second frame's 5 hundredths of a
    // second at index 1.
    EXPECT_EQ(item->length, 8u);
    EXPECT_EQ(static_cast<UINT*>(item->value)[1], 5u);
    // MakeGif writes no loop extension, yet the loop count must still be there, as a single 16-bit
    // value.
    ASSERT_EQ(GdipGetPropertyItemSize(bitmap, PropertyTagLoopCount, &size), Ok);
    buffer.assign(size, 0);
    item = reinterpret_cast<PropertyItem*>(buffer.data());
    ASSERT_EQ(GdipGetPropertyItem(bitmap, PropertyTagLoopCount, size, item), Ok);
    EXPECT_EQ(item->type, PropertyTagTypeShort);
    EXPECT_EQ(item->length, 2u);
    // One byte less than the reported size must be refused.
    EXPECT_EQ(GdipGetPropertyItem(bitmap, PropertyTagLoopCount, size - 1, item), InvalidParameter);
    // Frame indices start at 0, so with two frames 2 is the first one out of range.
    EXPECT_EQ(GdipImageSelectActiveFrame(bitmap, &FrameDimensionTime, 2), InvalidParameter);
    ASSERT_EQ(GdipImageSelectActiveFrame(bitmap, &FrameDimensionTime, 1), Ok);
    BitmapData data{};
    ASSERT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(static_cast<UINT*>(data.Scan0)[0], 0xFF000000u);
    // A bitmap takes one lock at a time; asking again before the unlock is an error of state, not
    // of arguments.
    EXPECT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), WrongState);
    GdipBitmapUnlockBits(bitmap, &data);
    GdipDisposeImage(bitmap);
}

// A frame is decoded when it is selected, in any order; one that cannot be decoded fails its
// selection and leaves the others.
TEST_F(GdiplusSession, FramesAreDecodedAsTheyAreSelected) {
    // Entry 0 is black, then red, green and blue. Black goes unused, but GIF colour tables hold a
    // power of two entries, so three colours need four.
    const std::vector<uint8_t> palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    auto gif = MakeGif(1, 1, palette, {{0, 0, 1, 1, {1}, 0, 1, -1}, {0, 0, 1, 1, {2}, 0, 1, -1}, {0, 0, 1, 1, {3}, 0, 1, -1}});
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(FromBytes(gif, &bitmap), Ok);
    // The order jumps to the last frame, goes back to the first, steps forward and then selects
    // the same frame twice.
    const struct {
        UINT frame;
        UINT colour;
    } selections[] = {{2, 0xFF0000FFu}, {0, 0xFFFF0000u}, {1, 0xFF00FF00u}, {1, 0xFF00FF00u}};
    for (const auto& s : selections) {
        SCOPED_TRACE(s.frame);
        ASSERT_EQ(GdipImageSelectActiveFrame(bitmap, &FrameDimensionTime, s.frame), Ok);
        BitmapData data{};
        ASSERT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
        EXPECT_EQ(static_cast<UINT*>(data.Scan0)[0], s.colour);
        GdipBitmapUnlockBits(bitmap, &data);
    }
    GdipDisposeImage(bitmap);

    // The second frame's image data cut short: its structure reads, its pixels do not.
    auto apng = MakeApng(2, 2,
                         {{0, 0, 2, 2, Solid(2, 2, 255, 0, 0, 255), 1, 10, 0, 0},
                          {0, 0, 2, 2, Solid(2, 2, 0, 255, 0, 255), 1, 10, 0, 0}},
                         0);
    // i stops at the chunk type; four bytes of type and four of sequence number follow, so the
    // compressed data starts at i + 8.
    for (size_t i = 8; i + 8 < apng.size(); ++i) {
        if (std::memcmp(&apng[i], "fdAT", 4) == 0) {
            apng[i + 8] ^= 0xFF;  // the zlib stream's header
            break;
        }
    }
    ASSERT_EQ(FromBytes(apng, &bitmap), Ok);
    // Frame 0 has to decode although frame 1 is damaged, and opening the file above must not fail
    // either.
    EXPECT_EQ(GdipImageSelectActiveFrame(bitmap, &FrameDimensionTime, 0), Ok);
    EXPECT_NE(GdipImageSelectActiveFrame(bitmap, &FrameDimensionTime, 1), Ok);
    GdipDisposeImage(bitmap);
}

// A lock that only reads a decoded picture is given its rows where they stand, so a part of it
// is read through the stride; a lock that writes still writes the picture.
TEST_F(GdiplusSession, LocksOfADecodedPictureReadAPartAndWriteBack) {
    std::vector<uint8_t> rgba;
    for (uint8_t i = 0; i < 6; ++i) rgba.insert(rgba.end(), {i, 0, 0, 255});  // 3 x 2, red = index
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(FromBytes(MakePng(3, 2, rgba), &bitmap), Ok);
    BitmapData data{};
    // x 1, y 1, 2 wide, 1 high: the second row holds reds 3, 4, 5, so the part covers 4 and 5.
    GpRect part{1, 1, 2, 1};
    ASSERT_EQ(GdipBitmapLockBits(bitmap, &part, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    // Only a lower bound: the stride may be that of the whole picture's rows, which is wider than
    // the two pixels asked for.
    ASSERT_GE(data.Stride, 2 * 4);
    EXPECT_EQ(data.Width, 2u);
    EXPECT_EQ(static_cast<UINT*>(data.Scan0)[0], 0xFF040000u);
    EXPECT_EQ(static_cast<UINT*>(data.Scan0)[1], 0xFF050000u);
    ASSERT_EQ(GdipBitmapUnlockBits(bitmap, &data), Ok);

    GpRect first{0, 0, 1, 1};
    ASSERT_EQ(GdipBitmapLockBits(bitmap, &first, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data),
              Ok);
    static_cast<UINT*>(data.Scan0)[0] = 0xFF00FF00u;
    ASSERT_EQ(GdipBitmapUnlockBits(bitmap, &data), Ok);
    ASSERT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(static_cast<UINT*>(data.Scan0)[0], 0xFF00FF00u);
    // Stride is in bytes and the pointer steps in 4-byte pixels, so Stride / 4 lands on the start
    // of the second row, red 3, which the write must have left alone.
    EXPECT_EQ(static_cast<const UINT*>(data.Scan0)[data.Stride / 4], 0xFF030000u);
    GdipBitmapUnlockBits(bitmap, &data);
    GdipDisposeImage(bitmap);
}

TEST_F(GdiplusSession, LockingAsPremultipliedScalesColour) {
    // White at alpha 128 premultiplies to 255 * 128 / 255 = 128, so all four bytes read back as
    // 0x80.
    auto png = MakePng(1, 1, Solid(1, 1, 255, 255, 255, 128));
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(FromBytes(png, &bitmap), Ok);
    UINT size = 0;
    // A still picture has no delays, and asking for them is reported as a missing property.
    EXPECT_EQ(GdipGetPropertyItemSize(bitmap, PropertyTagFrameDelay, &size), PropertyNotFound);
    BitmapData data{};
    ASSERT_EQ(GdipBitmapLockBits(bitmap, nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
    EXPECT_EQ(static_cast<UINT*>(data.Scan0)[0], 0x80808080u);
    GdipBitmapUnlockBits(bitmap, &data);
    GdipDisposeImage(bitmap);
}

TEST_F(GdiplusSession, SavesThroughTheEncoderOfTheFormat) {
    UINT count = 0, size = 0;
    ASSERT_EQ(GdipGetImageEncodersSize(&count, &size), Ok);
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    ASSERT_EQ(GdipGetImageEncoders(count, size, encoders), Ok);
    const CLSID* png = nullptr;
    for (UINT i = 0; i < count; ++i) {
        // Saving takes the encoder's class id, not the format id it is found by. The pointer leads
        // into buffer, which has to outlive the save.
        if (IsEqualGUID(encoders[i].FormatID, ImageFormatPNG)) png = &encoders[i].Clsid;
    }
    ASSERT_NE(png, nullptr);
    // Premultiplied input: 0x80808080 is half-transparent white. PNG stores colour unmultiplied,
    // so it loads again as 0x80FFFFFF, since 128 * 255 / 128 = 255.
    uint32_t pixels[4] = {0x80808080u, 0xFF0000FFu, 0, 0xFFFFFFFFu};
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, 8, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels), &bitmap), Ok);
    std::string path = TempPath("saved.png");
    ASSERT_EQ(GdipSaveImageToFile(bitmap, Wide(path).c_str(), png, nullptr), Ok);
    GdipDisposeImage(bitmap);

    GpBitmap* loaded = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromFile(Wide(path).c_str(), &loaded), Ok);
    BitmapData data{};
    ASSERT_EQ(GdipBitmapLockBits(loaded, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(static_cast<UINT*>(data.Scan0)[0], 0x80FFFFFFu);
    EXPECT_EQ(static_cast<UINT*>(data.Scan0)[1], 0xFF0000FFu);
    GdipBitmapUnlockBits(loaded, &data);
    GdipDisposeImage(loaded);
    std::remove(path.c_str());

    CLSID unknown = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    std::string other = TempPath("never.png");
    GpBitmap* again = nullptr;
    // With no pixel memory given, GDI+ allocates its own; the content does not matter because the
    // save is meant to fail.
    GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, &again);
    EXPECT_NE(GdipSaveImageToFile(again, Wide(other).c_str(), &unknown, nullptr), Ok);
    // A refused save must not leave a file behind, not even an empty one.
    EXPECT_NE(access(other.c_str(), F_OK), 0);
    GdipDisposeImage(again);
}

TEST_F(GdiplusSession, AStreamDecodesFromItsCurrentPosition) {
    std::vector<uint8_t> bytes = {'x', 'y', 'z'};
    auto png = MakePng(1, 1, Solid(1, 1, 10, 20, 30, 255));
    bytes.insert(bytes.end(), png.begin(), png.end());
    IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    ASSERT_NE(stream, nullptr);
    GpBitmap* bitmap = nullptr;
    // From position 0 the decoder meets the three stray bytes first and must not search ahead for
    // the PNG signature.
    EXPECT_NE(GdipCreateBitmapFromStream(stream, &bitmap), Ok);
    EXPECT_EQ(bitmap, nullptr);
    LARGE_INTEGER three{};
    three.QuadPart = 3;
    // The seek is absolute, so it does not matter how far the failed attempt read.
    ASSERT_EQ(stream->Seek(three, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(GdipCreateBitmapFromStream(stream, &bitmap), Ok);
    stream->Release();
    UINT width = 0;
    EXPECT_EQ(GdipGetImageWidth(bitmap, &width), Ok);
    EXPECT_EQ(width, 1u);
    GdipDisposeImage(bitmap);
    EXPECT_EQ(GdipCreateBitmapFromStream(nullptr, &bitmap), InvalidParameter);
}

TEST_F(GdiplusSession, UndecodableInputGivesNoBitmap) {
    std::vector<uint8_t> noise = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    GpBitmap* bitmap = nullptr;
    EXPECT_NE(FromBytes(noise, &bitmap), Ok);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_NE(GdipCreateBitmapFromFile(L"/nonexistent/file.png", &bitmap), Ok);
    EXPECT_EQ(bitmap, nullptr);
}
