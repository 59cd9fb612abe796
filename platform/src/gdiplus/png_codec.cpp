// PNG through libpng, and the animated-PNG chunks (acTL, fcTL, fdAT) read here because the
// system's libpng does not know them: each animation frame becomes a small PNG of its own
// (the file's header with the frame's size, the shared chunks, the frame's data) that libpng
// decodes, and the frames are composited onto the canvas.
#include <platform/image_codec.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "codec_common.h"

namespace platform {
namespace codec {

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Casting each byte to uint32_t before the shift keeps a top byte of 0x80 or more out of an int's
// sign bit.
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

struct ErrorSink {
    char message[256];
};

// libpng requires that an error handler does not return: the text is kept in the sink, cut to 255
// characters, and the jump lands at the caller's setjmp.
void OnPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > r->size - r->offset) png_error(png, "read error");
    std::memcpy(out, r->data + r->offset, length);
    r->offset += length;
}

// One PNG image (no animation) into straight BGRA.
bool DecodeStill(const uint8_t* data, size_t size, int& width, int& height, std::vector<uint8_t>& bgra,
                 std::string* error) {
    ErrorSink sink{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
    if (!png) return Fail(error, "out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Fail(error, "out of memory");
    }
    MemoryReader reader{data, size, 0};
    // Declared before setjmp: an error jumps out of the block below without running the
    // destructors of objects made inside it.
    std::vector<png_bytep> rows;
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &reader, ReadFromMemory);
        png_set_user_limits(png, kMaxSide, kMaxSide);
        png_read_info(png, info);
        png_uint_32 w = png_get_image_width(png, info);
        png_uint_32 h = png_get_image_height(png, info);
        if (!FitsLimits(w, h, 1)) png_error(png, "image too large");
        int colorType = png_get_color_type(png, info);
        // These turn the file's colour type into 8-bit B, G, R, A: palettes, low bit depths and
        // transparency chunks are expanded, 16-bit samples cut, grey widened, and 0xFF added where
        // there is no alpha. They must be set before png_read_update_info, which works out the
        // resulting row size.
        png_set_expand(png);
        png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        // The row pointers below are w * 4 bytes apart, so a wider row would run past its place in
        // the buffer.
        if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected row layout");
        bgra.assign(static_cast<size_t>(w) * h * 4, 0);
        rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y) rows[y] = bgra.data() + static_cast<size_t>(y) * w * 4;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        bgra.clear();
        return Fail(error, sink.message[0] ? sink.message : "corrupt PNG");
    }
    return true;
}

// A view into the file's bytes, not a copy: the buffer must outlive each Chunk, including those an
// ApngReader keeps.
struct Chunk {
    uint32_t type;
    const uint8_t* data;
    uint32_t length;
};

constexpr uint32_t Tag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

// Expects the signature to be checked already and starts right after it. A chunk is 12 bytes
// (length, type, CRC) plus its data: a 13-byte header chunk at 8 moves p to 33. Bytes after the
// end chunk are not looked at.
bool SplitChunks(const uint8_t* data, size_t size, std::vector<Chunk>& chunks, std::string* error) {
    size_t p = sizeof kSignature;
    while (p < size) {
        if (size - p < 12) return Fail(error, "truncated PNG chunk");
        uint32_t length = Be32(data + p);
        // The test above guarantees 12 bytes, so size - p - 12 cannot wrap.
        if (length > 0x7FFFFFFFu || length > size - p - 12) return Fail(error, "truncated PNG chunk");
        Chunk c{Be32(data + p + 4), data + p + 8, length};
        chunks.push_back(c);
        p += 12 + static_cast<size_t>(length);
        if (c.type == Tag('I', 'E', 'N', 'D')) return true;
    }
    return Fail(error, "PNG without an end chunk");
}

// The CRC is computed anew because DecodeNext changes the header's size and joins data chunks, so
// the file's own values would not match.
void AppendChunk(std::vector<uint8_t>& out, uint32_t type, const uint8_t* data, size_t length) {
    uint8_t head[8];
    PutBe32(head, static_cast<uint32_t>(length));
    PutBe32(head + 4, type);
    out.insert(out.end(), head, head + 8);
    if (length) out.insert(out.end(), data, data + length);
    uLong crc = crc32(0, head + 4, 4);
    // The guard matters for an empty chunk: crc32 given a null pointer returns its starting value
    // and would lose the CRC of the type.
    if (length) crc = crc32(crc, data, static_cast<uInt>(length));
    uint8_t tail[4];
    PutBe32(tail, static_cast<uint32_t>(crc));
    out.insert(out.end(), tail, tail + 4);
}

// One fcTL chunk and the data gathered for it. dispose: 0 leaves the canvas, 1 clears the frame's
// rectangle, 2 restores what was there before; blend: 0 replaces pixels, 1 draws over them.
struct AnimationFrame {
    uint32_t width = 0, height = 0, x = 0, y = 0;
    uint16_t delayNum = 0, delayDen = 0;
    uint8_t dispose = 0, blend = 0;
    std::vector<uint8_t> stream;  // the frame's compressed image data
};

// The delay is n/d seconds, with a zero d read as 100. Results are cut, not rounded: 1/30 gives
// 100 / 30 = 3, and 5/1000 gives 0.
int DelayInHundredths(uint16_t n, uint16_t d) {
    if (d == 0 || d == 100) return n;
    if (d == 10) return n * 10;
    if (d == 1000) return n / 10;
    return static_cast<int>(static_cast<uint32_t>(n) * 100 / d);
}

// v / 255 rounded to nearest without a division, for products of two bytes: 25400 becomes 25528,
// then (25528 + 99) >> 8 = 100, where 25400 / 255 is 99.6.
inline uint32_t Div255(uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Straight-alpha "over" of one pixel.
void Over(const uint8_t* s, uint8_t* d) {
    uint32_t sa = s[3];
    if (sa == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    if (sa == 0) return;
    // da is what the destination still contributes under the source. With sa 128 over an opaque
    // pixel, da is 127 and oa 255, so a 255 over a 0 gives (32640 + 127) / 255 = 128. oa is not
    // zero here because sa is not.
    uint32_t da = Div255(d[3] * (255 - sa));
    uint32_t oa = sa + da;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * sa + d[c] * da + oa / 2) / oa);
    d[3] = static_cast<uint8_t>(oa);
}

// The animation's frames composited one at a time onto a canvas kept between them.
class ApngReader : public FrameReader {
public:
    ApngReader(const Chunk& header, std::vector<Chunk> shared, std::vector<AnimationFrame> frames, uint32_t plays)
        : FrameReader(Format::Png, static_cast<int>(Be32(header.data)), static_cast<int>(Be32(header.data + 4))),
          header_(header),
          shared_(std::move(shared)),
          frames_(std::move(frames)) {
        animated_ = true;
        // Clamped before the cast, as a count above INT32_MAX would turn negative.
        loopCount_ = static_cast<int>(std::min<uint32_t>(plays, INT32_MAX));
        for (const AnimationFrame& f : frames_) delaysCs_.push_back(DelayInHundredths(f.delayNum, f.delayDen));
    }

private:
    // Rebuilds frame i as a file of its own, decodes it, draws it on canvas_, hands out the
    // result, and only then applies the frame's disposal, which prepares the canvas for the next
    // call.
    bool DecodeNext(Frame& out, std::string* error) override {
        const size_t W = static_cast<size_t>(width_), H = static_cast<size_t>(height_);
        const size_t i = framesRead();
        AnimationFrame& f = frames_[i];
        // A small PNG of the frame alone.
        std::vector<uint8_t> png(kSignature, kSignature + 8);
        uint8_t ihdr[13];
        // Bit depth, colour type and interlacing stay as in the file's header; only the size in
        // the first eight bytes is replaced.
        std::memcpy(ihdr, header_.data, 13);
        PutBe32(ihdr, f.width);
        PutBe32(ihdr + 4, f.height);
        AppendChunk(png, Tag('I', 'H', 'D', 'R'), ihdr, 13);
        for (const Chunk& c : shared_) AppendChunk(png, c.type, c.data, c.length);
        AppendChunk(png, Tag('I', 'D', 'A', 'T'), f.stream.data(), f.stream.size());
        AppendChunk(png, Tag('I', 'E', 'N', 'D'), nullptr, 0);
        // Swapping with a temporary gives the memory back, which clear() would not; the frame
        // cannot be decoded a second time.
        std::vector<uint8_t>().swap(f.stream);  // read once: frames are read in order
        int fw = 0, fh = 0;
        std::vector<uint8_t> pixels;
        if (!DecodeStill(png.data(), png.size(), fw, fh, pixels, error)) return false;

        // The first frame's "previous" is the empty canvas.
        const uint8_t dispose = (i == 0 && f.dispose == 2) ? 1 : f.dispose;
        std::vector<uint8_t> before;
        if (dispose == 2) before = canvas_;
        // A first frame that replaces the whole canvas is the canvas: a picture of the size of
        // the screen is not cleared and copied once more (each pass costs as much as the decode).
        const bool wholeCanvas = f.x == 0 && f.y == 0 && f.width == W && f.height == H && f.blend == 0;
        const bool drawn = canvas_.empty() && wholeCanvas;
        if (drawn) {
            canvas_ = std::move(pixels);
        } else if (canvas_.empty()) {
            canvas_.assign(W * H * 4, 0);
        }
        for (uint32_t y = 0; !drawn && y < f.height; ++y) {
            // OpenAnimation refused rectangles outside the canvas, so the rows stay inside it. On
            // a canvas 100 wide, a frame at x 10, y 5 starts at (5 * 100 + 10) * 4 = 2040.
            uint8_t* dst = canvas_.data() + ((static_cast<size_t>(f.y) + y) * W + f.x) * 4;
            const uint8_t* src = pixels.data() + static_cast<size_t>(y) * f.width * 4;
            if (f.blend == 0) {
                std::memcpy(dst, src, static_cast<size_t>(f.width) * 4);
            } else {
                for (uint32_t x = 0; x < f.width; ++x) Over(src + x * 4, dst + x * 4);
            }
        }
        if (framesRead() + 1 == frameCount()) {
            out.pixels = std::move(canvas_);  // the last frame: nothing is drawn on the canvas again
            return true;
        }
        // A copy, taken before disposal: the picture shows the frame as drawn, while canvas_ goes
        // on to the next one.
        out.pixels = canvas_;
        if (dispose == 1) {
            for (uint32_t y = 0; y < f.height; ++y) {
                std::memset(canvas_.data() + ((static_cast<size_t>(f.y) + y) * W + f.x) * 4, 0,
                            static_cast<size_t>(f.width) * 4);
            }
        } else if (dispose == 2) {
            canvas_.swap(before);
        }
        return true;
    }

    Chunk header_;
    std::vector<Chunk> shared_;
    std::vector<AnimationFrame> frames_;
    // Empty until the first frame is drawn; DecodeNext takes emptiness as the sign that there is
    // no canvas yet.
    std::vector<uint8_t> canvas_;
};

// A PNG without animation: its one image.
class StillPngReader : public FrameReader {
public:
    StillPngReader(const uint8_t* data, size_t size, int width, int height)
        : FrameReader(Format::Png, width, height), data_(data), size_(size) {
        delaysCs_.assign(1, 0);
    }

private:
    bool DecodeNext(Frame& out, std::string* error) override {
        int w = 0, h = 0;
        if (!DecodeStill(data_, size_, w, h, out.pixels, error)) return false;
        return w == width_ && h == height_ ? true : Fail(error, "image size changed while decoding");
    }

    const uint8_t* data_;
    size_t size_;
};

// The frames of an animation, cut to the number its control chunk declares.
std::unique_ptr<FrameReader> OpenAnimation(const std::vector<Chunk>& chunks, const Chunk& control,
                                           std::string* error) {
    // OpenPng has checked that this is a 13-byte header and that control holds 8 bytes: the frame
    // count, then the number of plays.
    const Chunk& header = chunks[0];
    const uint32_t W = Be32(header.data), H = Be32(header.data + 4);
    const uint32_t declared = Be32(control.data);
    if (declared == 0) return FailOpen(error, "animation that declares no frames");
    if (declared > kMostFrames) return FailOpen(error, "animation of too many frames");

    // Chunks every frame needs (palette, transparency, colour space) and the frames.
    std::vector<Chunk> shared;
    std::vector<AnimationFrame> frames;
    // Set at the first IDAT. Chunks before it are shared by the frames, later ones are not. For
    // PLTE, acTL, IDAT, fcTL, fdAT the shared list is PLTE, the IDAT is skipped, and the one frame
    // comes from fdAT.
    bool seenData = false;
    AnimationFrame* current = nullptr;
    for (size_t i = 1; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        if (c.type == Tag('f', 'c', 'T', 'L')) {
            if (c.length != 26) return FailOpen(error, "bad frame control chunk");
            if (frames.size() == declared) break;  // frames past the declared count are not shown
            AnimationFrame f;
            f.width = Be32(c.data + 4);
            f.height = Be32(c.data + 8);
            f.x = Be32(c.data + 12);
            f.y = Be32(c.data + 16);
            f.delayNum = Be16(c.data + 20);
            f.delayDen = Be16(c.data + 22);
            f.dispose = c.data[24];
            f.blend = c.data[25];
            if (f.width == 0 || f.height == 0 || !InsideCanvas(f.x, f.y, f.width, f.height, W, H) ||
                f.dispose > 2 || f.blend > 1) {
                return FailOpen(error, "frame outside the canvas");
            }
            frames.push_back(std::move(f));
            // Taken again after each push_back, which may move the elements and leave the old
            // pointer dangling.
            current = &frames.back();
        } else if (c.type == Tag('I', 'D', 'A', 'T')) {
            seenData = true;
            // The default image is the first frame only when a frame control came before it.
            if (current && frames.size() == 1) current->stream.insert(current->stream.end(), c.data, c.data + c.length);
        } else if (c.type == Tag('f', 'd', 'A', 'T')) {
            // The first four bytes are a sequence number, not image data, and are left out of the
            // stream.
            if (!current || c.length < 4 || !seenData) return FailOpen(error, "frame data out of place");
            current->stream.insert(current->stream.end(), c.data + 4, c.data + c.length);
        } else if (!seenData && c.type != Tag('a', 'c', 'T', 'L') && c.type != Tag('I', 'E', 'N', 'D')) {
            shared.push_back(c);
        }
    }
    // A frame control without data gives nothing to decode, so the reader can hold fewer frames
    // than declared: 3 declared with one empty leaves 2.
    frames.erase(std::remove_if(frames.begin(), frames.end(), [](const AnimationFrame& f) { return f.stream.empty(); }),
                 frames.end());
    if (frames.empty()) return FailOpen(error, "animation without frames");
    return std::make_unique<ApngReader>(header, std::move(shared), std::move(frames), Be32(control.data + 4));
}

}  // namespace

// Checks the container before any pixels are decoded and picks the reader. Both readers keep
// pointers into data, so it must outlive the returned object.
std::unique_ptr<FrameReader> OpenPng(const uint8_t* data, size_t size, std::string* error) {
    if (!data || size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
        return FailOpen(error, "not a PNG");
    }
    std::vector<Chunk> chunks;
    if (!SplitChunks(data, size, chunks, error)) return nullptr;
    if (chunks.empty() || chunks[0].type != Tag('I', 'H', 'D', 'R') || chunks[0].length != 13) {
        return FailOpen(error, "PNG without a header");
    }
    const uint32_t W = Be32(chunks[0].data), H = Be32(chunks[0].data + 4);
    if (!FitsLimits(W, H, 1)) return FailOpen(error, "image too large");
    const Chunk* control = nullptr;
    for (const Chunk& c : chunks) {
        // Only a control chunk ahead of the first IDAT counts; with a later one, or one of another
        // length, the file opens as a still image.
        if (c.type == Tag('a', 'c', 'T', 'L') && c.length == 8) control = &c;
        if (c.type == Tag('I', 'D', 'A', 'T')) break;
    }
    if (!control) return std::make_unique<StillPngReader>(data, size, static_cast<int>(W), static_cast<int>(H));
    return OpenAnimation(chunks, *control, error);
}

bool DecodePng(const uint8_t* data, size_t size, Image& out, std::string* error) {
    out = Image();
    out.format = Format::Png;
    std::unique_ptr<FrameReader> reader = OpenPng(data, size, error);
    return DecodeAll(reader.get(), out, error, kMaxDecodedBytes);
}

// Expects rows of width * 4 bytes in B, G, R, A order, top row first, with no padding. A failure
// once the file is created removes it again.
bool WritePng(const std::string& path, const uint8_t* bgra, int width, int height, std::string* error) {
    if (!bgra || width <= 0 || height <= 0) return Fail(error, "nothing to write");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Fail(error, "cannot create the file");
    ErrorSink sink{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // The memory holds blue first; libpng swaps the order in its own copy of each row.
        png_set_bgr(png);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) rows[y] = bgra + static_cast<size_t>(y) * width * 4;
        png_write_image(png, const_cast<png_bytepp>(rows.data()));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::remove(path.c_str());
        return Fail(error, sink.message[0] ? sink.message : "cannot write the PNG");
    }
    return true;
}

}  // namespace codec
}  // namespace platform
