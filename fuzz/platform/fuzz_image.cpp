// The image decoders on any bytes, under the allowance a resource library has for its images: a
// decoded image is whole and within the limits, its size is the one its header gives (read
// here, not by the decoder), reading it frame by frame gives the same frames, and decoding is
// repeatable.
#include <platform/image_codec.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_check.h"

using platform::codec::Decode;
using platform::codec::FrameReader;
using platform::codec::Format;
using platform::codec::Image;
using platform::codec::Sniff;

namespace {

// What a resource library's images may decode to in all.
constexpr uint64_t kAllowance = uint64_t{64} << 20;

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
int32_t le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)); }

// The canvas size the header declares, where the format puts it at a fixed place; false when
// the header does not say (JPEG keeps it in a segment found by walking the file).
bool headerSize(const uint8_t* data, size_t size, Format format, int64_t* width, int64_t* height) {
  switch (format) {
    case Format::Png:  // IHDR is the first chunk
      if (size < 24) return false;
      *width = be32(data + 16);
      *height = be32(data + 20);
      return true;
    case Format::Gif:  // the logical screen
      if (size < 10) return false;
      *width = le16(data + 6);
      *height = le16(data + 8);
      return true;
    case Format::Bmp: {  // the info header's size tells where its width and height are
      if (size < 26) return false;
      const int32_t infoSize = le32(data + 14);
      if (infoSize == 12) {
        *width = le16(data + 18);
        *height = le16(data + 20);
      } else {
        *width = le32(data + 18);
        *height = le32(data + 22);
        if (*height < 0) *height = -*height;
      }
      return true;
    }
    default:
      return false;
  }
}

void checkImage(const uint8_t* data, size_t size, const Image& image) {
  const Format format = Sniff(data, size);
  FUZZ_CHECK(format != Format::Unknown);
  FUZZ_CHECK(image.format == format);
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  FUZZ_CHECK(image.width <= platform::codec::kMaxSide && image.height <= platform::codec::kMaxSide);
  const uint64_t frameBytes = uint64_t(image.width) * uint64_t(image.height) * 4;
  FUZZ_CHECK(frameBytes / 4 <= platform::codec::kMaxPixels);
  FUZZ_CHECK(!image.frames.empty());
  FUZZ_CHECK(image.frames.size() <= platform::codec::kMaxDecodedBytes / frameBytes);
  FUZZ_CHECK(image.animated == (image.frames.size() > 1) || format == Format::Png);
  for (const auto& frame : image.frames) {
    FUZZ_CHECK(frame.pixels.size() == frameBytes);
    FUZZ_CHECK(frame.delayCs >= 0);
  }
  int64_t width = 0, height = 0;
  if (headerSize(data, size, format, &width, &height)) {
    FUZZ_CHECK(width == image.width);
    FUZZ_CHECK(height == image.height);
  }
}

// The reader gives what the whole decode gave, frame by frame, and nothing after the last.
void checkFrameByFrame(const uint8_t* data, size_t size, const Image& image) {
  std::string error;
  std::unique_ptr<FrameReader> reader = platform::codec::OpenImage(data, size, &error);
  FUZZ_CHECK(reader != nullptr);
  FUZZ_CHECK(reader->width() == image.width && reader->height() == image.height);
  FUZZ_CHECK(reader->frameCount() == image.frames.size());
  FUZZ_CHECK(reader->frameCount() <= platform::codec::kMostFrames);
  platform::codec::Frame frame;
  for (size_t i = 0; i < image.frames.size(); ++i) {
    FUZZ_CHECK(reader->framesRead() == i);
    FUZZ_CHECK(reader->ReadFrame(frame, &error));
    FUZZ_CHECK(frame.pixels == image.frames[i].pixels);
  }
  FUZZ_CHECK(!reader->ReadFrame(frame, &error));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Image first;
  std::string error;
  const bool ok = Decode(data, size, first, &error, kAllowance);
  if (!ok) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(first.frames.empty());
    return 0;
  }
  checkImage(data, size, first);
  FUZZ_CHECK(first.frames.size() * first.frames[0].pixels.size() <= kAllowance);
  checkFrameByFrame(data, size, first);

  Image second;
  FUZZ_CHECK(Decode(data, size, second, nullptr, kAllowance));
  FUZZ_CHECK(second.width == first.width && second.height == first.height);
  FUZZ_CHECK(second.frames.size() == first.frames.size());
  for (size_t i = 0; i < first.frames.size(); ++i) {
    FUZZ_CHECK(second.frames[i].pixels == first.frames[i].pixels);
    FUZZ_CHECK(second.frames[i].delayCs == first.frames[i].delayCs);
  }
  return 0;
}
