// The GDI+ flat face over the platform's image codecs.
#include <gdiplus.h>
#include <objidl.h>

#include <platform/image_codec.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {

const GUID FrameDimensionTime = {0x6AEDBD6D, 0x3FB5, 0x418A, {0x83, 0xA6, 0x7F, 0x45, 0x22, 0x9D, 0xC8, 0x72}};
// The format ids differ only in their first field. Callers compare them with what
// GdipGetImageRawFormat returns, so the values must stay exact.
const GUID ImageFormatBMP = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const GUID ImageFormatJPEG = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const GUID ImageFormatPNG = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const GUID ImageFormatGIF = {0xB96B3CB0, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const GUID ImageFormatMemoryBMP = {0xB96B3CAA, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

namespace {

const CLSID kBmpEncoder = {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Startups not yet matched by a shutdown. Tokens start at 1 because GdiplusShutdown ignores a zero
// token.
std::atomic<int> g_started{0};
std::atomic<ULONG_PTR> g_nextToken{1};

bool Started() { return g_started.load() > 0; }

// Divides a product of two bytes by 255 with rounding, using shifts alone. For 255 * 255 = 65025:
// 65153 >> 8 is 254, and (65153 + 254) >> 8 is 255, so full alpha leaves a channel unchanged.
inline uint32_t Div255(uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// The length -1 makes the count include the terminating zero, which is dropped at the end. A path
// that cannot be converted gives an empty string.
std::string PathToUtf8(const WCHAR* path) {
    int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

GUID FormatGuid(platform::codec::Format f) {
    switch (f) {
        case platform::codec::Format::Png:
            return ImageFormatPNG;
        case platform::codec::Format::Jpeg:
            return ImageFormatJPEG;
        case platform::codec::Format::Gif:
            return ImageFormatGIF;
        case platform::codec::Format::Bmp:
            return ImageFormatBMP;
        default:
            return ImageFormatMemoryBMP;
    }
}

void LogDecodeFailure(const std::string& error) {
    char line[320];
    std::snprintf(line, sizeof line, "[gdiplus] cannot decode image: %s\n", error.c_str());
    OutputDebugStringA(line);
}

}  // namespace

// An image file read frame by frame (straight alpha), or pixels in the caller's or its own
// memory. A file's frame is decoded when it is first selected or its pixels are first asked
// for, so that the caller can account for each frame before it is made.
class BitmapImpl : public GpBitmap {
public:
    int width = 0;
    int height = 0;
    GUID rawFormat = ImageFormatMemoryBMP;
    // An image file: its bytes, its reader, and the active frame once decoded.
    std::vector<uint8_t> encoded;
    // Being non-null marks the bitmap as an image file (see decoded). The reader may go on reading
    // from `encoded`, as the BMP one does, so those bytes must stay put while it lives.
    std::unique_ptr<platform::codec::FrameReader> reader;
    platform::codec::Frame shown;
    // The frame held in `shown`, meaningful only while hasShown is set; it can differ from
    // `active` until showActive runs.
    UINT shownIndex = 0;
    bool hasShown = false;
    UINT active = 0;
    // Pixel bitmaps (GdipCreateBitmapFromScan0).
    BYTE* scan0 = nullptr;
    INT stride = 0;
    PixelFormat format = PixelFormat32bppARGB;
    // Backs scan0 when the caller gave no memory, so it must not be resized afterwards.
    std::vector<BYTE> own;
    // The buffer handed out by LockBits.
    std::vector<BYTE> locked;
    bool lockedForWrite = false;
    bool isLocked = false;

    // True for a bitmap that came from an image file, even before a frame has been decoded.
    bool decoded() const { return reader != nullptr; }
    UINT frameCount() const { return decoded() ? static_cast<UINT>(reader->frameCount()) : 1; }

    // Decodes the active frame, reading the file again from its start when an earlier frame is
    // asked for after a later one.
    Status showActive() {
        if (!decoded() || (hasShown && shownIndex == active)) return Ok;
        std::string error;
        // The reader only goes forward. After frame 2 is shown framesRead is 3, so asking for
        // frame 0 opens the bytes anew; going from frame 0 to 2 just reads on.
        if (reader->framesRead() > active) {
            reader = platform::codec::OpenImage(encoded.data(), encoded.size(), &error);
            if (!reader) {
                LogDecodeFailure(error);
                return OutOfMemory;
            }
        }
        // ReadFrame overwrites `shown`, so until the loop ends it holds no frame to rely on.
        // Frames on the way are decoded one over the other, and the last stays.
        hasShown = false;
        while (reader->framesRead() <= active) {
            const int warningsBefore = reader->warnings();
            if (!reader->ReadFrame(shown, &error)) {
                LogDecodeFailure(error);
                return OutOfMemory;
            }
            // Only the step from no warnings to some is logged, so a badly damaged file gives one
            // line per reader, not one per fault.
            if (warningsBefore == 0 && reader->warnings() > 0) {
                char line[320];
                std::snprintf(line, sizeof line, "[gdiplus] image decoded past damage: %s\n",
                              reader->firstWarning().c_str());
                OutputDebugStringA(line);
            }
        }
        shownIndex = active;
        hasShown = true;
        return Ok;
    }

    // Straight BGRA of the pixel at (x, y) of the active frame or of the pixel memory.
    uint32_t straightAt(int x, int y) const {
        // A file's frame must have been decoded by showActive, and x and y must be in range:
        // nothing is checked here. Copying with memcpy works whatever the alignment of the
        // caller's memory.
        if (decoded()) {
            uint32_t v;
            std::memcpy(&v, shown.pixels.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, scan0 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
        if (format == PixelFormat32bppPARGB) v = Unpremultiply(v);
        return v;
    }

    // Takes straight BGRA and premultiplies it if the memory is held that way. Changes to a file's
    // frame live in `shown` alone and are lost when another frame is decoded.
    void storeStraight(int x, int y, uint32_t v) {
        if (decoded()) {
            std::memcpy(shown.pixels.data() + (static_cast<size_t>(y) * width + x) * 4, &v, 4);
            return;
        }
        if (format == PixelFormat32bppPARGB) v = Premultiply(v);
        std::memcpy(scan0 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, &v, 4);
    }

    // Scales the colour channels by alpha: 0x80FF4000 becomes 0x80802000.
    static uint32_t Premultiply(uint32_t v) {
        uint32_t a = v >> 24;
        return (a << 24) | (Div255(((v >> 16) & 0xFF) * a) << 16) | (Div255(((v >> 8) & 0xFF) * a) << 8) |
               Div255((v & 0xFF) * a);
    }
    // Alpha 0 has no colour to recover and would divide by zero. A channel above its alpha, as 200
    // under 100, would give 510 and is held to 255. 0x80802000 comes back as 0x80FF4000.
    static uint32_t Unpremultiply(uint32_t v) {
        uint32_t a = v >> 24;
        if (a == 0) return 0;
        auto c = [&](uint32_t ch) { return std::min<uint32_t>(255, (ch * 255 + a / 2) / a); };
        return (a << 24) | (c((v >> 16) & 0xFF) << 16) | (c((v >> 8) & 0xFF) << 8) | c(v & 0xFF);
    }
};

class GpGraphics {
public:
    // Not owned: the bitmap must outlive the graphics, and GdipDeleteGraphics leaves it alone.
    BitmapImpl* target = nullptr;
};

// Arguments are checked before the count goes up, so a failed startup needs no shutdown. A caller
// that suppresses the background thread must pass `output`, whose hooks are set to null here.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
    if (!token || !input) return InvalidParameter;
    if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3) return UnsupportedGdiplusVersion;
    if (input->SuppressBackgroundThread && !output) return InvalidParameter;
    if (output) *output = GdiplusStartupOutput{nullptr, nullptr};
    ++g_started;
    *token = g_nextToken++;
    return Ok;
}

// A nonzero token takes one startup off the count; when the count is already zero nothing happens.
void GdiplusShutdown(ULONG_PTR token) {
    if (token && g_started.load() > 0) --g_started;
}

namespace {

// The file's structure is read here; its frames are decoded as they are asked for.
Status FromEncoded(std::vector<uint8_t> bytes, GpBitmap** bitmap) {
    // The bytes move into the bitmap before the reader opens, so pointers the reader keeps are
    // into memory that stays with the bitmap.
    auto bmp = std::make_unique<BitmapImpl>();
    bmp->encoded = std::move(bytes);
    std::string error;
    bmp->reader = platform::codec::OpenImage(bmp->encoded.data(), bmp->encoded.size(), &error);
    if (!bmp->reader) {
        LogDecodeFailure(error);
        // Unrecognised bytes, an empty input included, are told apart from a known format that
        // could not be opened.
        return platform::codec::Sniff(bmp->encoded.data(), bmp->encoded.size()) == platform::codec::Format::Unknown
                   ? UnknownImageFormat
                   : OutOfMemory;
    }
    bmp->width = bmp->reader->width();
    bmp->height = bmp->reader->height();
    bmp->rawFormat = FormatGuid(bmp->reader->format());
    *bitmap = bmp.release();  // the caller's, freed by GdipDisposeImage
    return Ok;
}

// A null image gives null too, so one test in the callers covers both null and another type.
BitmapImpl* AsBitmap(GpImage* image) { return dynamic_cast<BitmapImpl*>(image); }

}  // namespace

namespace DllExports {

Status GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap) {
    if (!filename || !bitmap) return InvalidParameter;
    *bitmap = nullptr;
    // `*bitmap` is already null here, so failures from this point leave the caller no stale
    // pointer.
    if (!Started()) return GdiplusNotInitialized;
    std::string path = PathToUtf8(filename);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Win32Error;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart, and must be asked
    // before the file is closed.
    bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) return Win32Error;
    return FromEncoded(std::move(bytes), bitmap);
}

Status GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap) {
    if (!stream || !bitmap) return InvalidParameter;
    *bitmap = nullptr;
    if (!Started()) return GdiplusNotInitialized;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    // Reads from the stream's present position. A read shorter than the chunk is taken as the end;
    // a stream of exactly 65536 bytes needs a second read, which gives 0.
    for (;;) {
        ULONG n = 0;
        HRESULT hr = stream->Read(chunk, sizeof chunk, &n);
        if (FAILED(hr)) return Win32Error;
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
    }
    return FromEncoded(std::move(bytes), bitmap);
}

Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                 GpBitmap** bitmap) {
    if (!bitmap) return InvalidParameter;
    *bitmap = nullptr;
    if (!Started()) return GdiplusNotInitialized;
    // Only the two 32-bit formats are held, 4 bytes a pixel, so with the caller's memory a width
    // of 10 needs a stride of at least 40. Without memory the stride is ignored.
    if (width <= 0 || height <= 0 || (format != PixelFormat32bppARGB && format != PixelFormat32bppPARGB) ||
        (scan0 && stride < width * 4) || width > platform::codec::kMaxSide || height > platform::codec::kMaxSide) {
        return InvalidParameter;
    }
    auto bmp = std::make_unique<BitmapImpl>();
    bmp->width = width;
    bmp->height = height;
    bmp->format = format;
    if (scan0) {
        // The caller's memory is used in place: it must outlive the bitmap, and drawing shows up
        // in it directly.
        bmp->scan0 = scan0;
        bmp->stride = stride;
    } else {
        bmp->own.assign(static_cast<size_t>(width) * height * 4, 0);
        bmp->scan0 = bmp->own.data();
        bmp->stride = width * 4;
    }
    *bitmap = bmp.release();  // the caller's, freed by GdipDisposeImage
    return Ok;
}

Status GdipDisposeImage(GpImage* image) {
    if (!image) return InvalidParameter;
    delete image;  // the flat API hands images to the caller, who frees them here
    return Ok;
}

Status GdipGetImageWidth(GpImage* image, UINT* width) {
    BitmapImpl* bmp = AsBitmap(image);
    if (!bmp || !width) return InvalidParameter;
    *width = static_cast<UINT>(bmp->width);
    return Ok;
}

Status GdipGetImageHeight(GpImage* image, UINT* height) {
    BitmapImpl* bmp = AsBitmap(image);
    if (!bmp || !height) return InvalidParameter;
    *height = static_cast<UINT>(bmp->height);
    return Ok;
}

Status GdipGetImageRawFormat(GpImage* image, GUID* format) {
    BitmapImpl* bmp = AsBitmap(image);
    if (!bmp || !format) return InvalidParameter;
    *format = bmp->rawFormat;
    return Ok;
}

// All frames of an image lie along one dimension, and a still picture has that one too.
Status GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count) {
    if (!AsBitmap(image) || !count) return InvalidParameter;
    *count = 1;
    return Ok;
}

Status GdipImageGetFrameCount(GpImage* image, const GUID* dimensionID, UINT* count) {
    BitmapImpl* bmp = AsBitmap(image);
    if (!bmp || !dimensionID || !count) return InvalidParameter;
    *count = bmp->frameCount();
    return Ok;
}

Status GdipImageSelectActiveFrame(GpImage* image, const GUID* dimensionID, UINT frameIndex) {
    BitmapImpl* bmp = AsBitmap(image);
    // A lock may point straight into the frame on show, so no other may be decoded over it.
    if (!bmp || !dimensionID || bmp->isLocked) return InvalidParameter;
    if (frameIndex >= bmp->frameCount()) return InvalidParameter;
    bmp->active = bmp->decoded() ? frameIndex : 0;
    return bmp->showActive();
}

namespace {

// The value bytes of the properties an animated image has.
bool PropertyValue(BitmapImpl* bmp, PROPID propId, WORD* type, std::vector<uint8_t>* value) {
    if (!bmp->decoded() || bmp->frameCount() < 2) return false;
    if (propId == PropertyTagFrameDelay) {
        *type = PropertyTagTypeLong;
        // Four bytes for each frame's delay, in hundredths of a second: three frames make 12
        // bytes. No frame is decoded for this.
        value->resize(static_cast<size_t>(bmp->frameCount()) * 4);
        for (size_t i = 0; i < bmp->frameCount(); ++i) {
            uint32_t delay = static_cast<uint32_t>(bmp->reader->delayCs(i));
            std::memcpy(value->data() + i * 4, &delay, 4);
        }
        return true;
    }
    if (propId == PropertyTagLoopCount) {
        *type = PropertyTagTypeShort;
        // The property is 16 bits wide; without the limit 70000 would wrap to 4464.
        uint16_t loops = static_cast<uint16_t>(std::min(bmp->reader->loopCount(), 0xFFFF));
        value->resize(2);
        std::memcpy(value->data(), &loops, 2);
        return true;
    }
    return false;
}

}  // namespace

// The caller allocates what this reports and passes the same number to GdipGetPropertyItem, which
// refuses any other.
Status GdipGetPropertyItemSize(GpImage* image, PROPID propId, UINT* size) {
    BitmapImpl* bmp = AsBitmap(image);
    if (!bmp || !size) return InvalidParameter;
    WORD type = 0;
    std::vector<uint8_t> value;
    if (!PropertyValue(bmp, propId, &type, &value)) return PropertyNotFound;
    *size = static_cast<UINT>(sizeof(PropertyItem) + value.size());
    return Ok;
}

// The value follows the item in the caller's buffer.
Status GdipGetPropertyItem(GpImage* image, PROPID propId, UINT propSize, PropertyItem* buffer) {
    BitmapImpl* bmp = AsBitmap(image);
    if (!bmp || !buffer) return InvalidParameter;
    WORD type = 0;
    std::vector<uint8_t> value;
    if (!PropertyValue(bmp, propId, &type, &value)) return PropertyNotFound;
    if (propSize != sizeof(PropertyItem) + value.size()) return InvalidParameter;
    buffer->id = propId;
    buffer->length = static_cast<ULONG>(value.size());
    buffer->type = type;
    // Points into the caller's own buffer, so one allocation holds both, and the pointer goes
    // stale if the buffer is moved.
    buffer->value = buffer + 1;
    std::memcpy(buffer->value, value.data(), value.size());
    return Ok;
}

Status GdipBitmapLockBits(GpBitmap* image, const GpRect* rect, UINT flags, PixelFormat format,
                          BitmapData* data) {
    BitmapImpl* bitmap = AsBitmap(image);
    if (!bitmap || !data || (format != PixelFormat32bppARGB && format != PixelFormat32bppPARGB)) {
        return InvalidParameter;
    }
    // A bitmap has one lock buffer and one set of lock flags, so a second lock must wait for the
    // unlock.
    if (bitmap->isLocked) return WrongState;
    // Must run before the pixels are looked at: this may be the first time the frame is asked for.
    if (Status shown = bitmap->showActive(); shown != Ok) return shown;
    GpRect r = rect ? *rect : GpRect{0, 0, bitmap->width, bitmap->height};
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > bitmap->width ||
        r.Y + r.Height > bitmap->height) {
        return InvalidParameter;
    }
    const size_t size = static_cast<size_t>(r.Width) * r.Height * 4;
    const bool straightFrame = bitmap->decoded() && format == PixelFormat32bppARGB;
    if (straightFrame && !(flags & ImageLockModeWrite)) {
        // A decoded frame is straight BGRA already: a lock that only reads gets its rows where
        // they stand, as GDI+ gives a format it holds (each copy of a large picture costs as
        // much as its decode). The frame stays while locked: no other frame can be selected.
        data->Scan0 = bitmap->shown.pixels.data() + (static_cast<size_t>(r.Y) * bitmap->width + r.X) * 4;
        // Rows stay as far apart as in the whole frame. In an image 100 pixels wide a rectangle at
        // (10, 2) starts at byte (2 * 100 + 10) * 4 = 840, with a stride of 400 whatever its own
        // width.
        data->Stride = bitmap->width * 4;
    } else {
        // A lock without the read flag starts from zeros. Unlocking a write lock stores the whole
        // rectangle, so such a caller must fill each pixel in it.
        bitmap->locked.assign(size, 0);
        for (int y = 0; (flags & ImageLockModeRead) && y < r.Height; ++y) {
            for (int x = 0; x < r.Width; ++x) {
                uint32_t v = bitmap->straightAt(r.X + x, r.Y + y);
                if (format == PixelFormat32bppPARGB) v = BitmapImpl::Premultiply(v);
                std::memcpy(bitmap->locked.data() + (static_cast<size_t>(y) * r.Width + x) * 4, &v, 4);
            }
        }
        data->Scan0 = bitmap->locked.data();
        data->Stride = r.Width * 4;
    }
    data->Width = static_cast<UINT>(r.Width);
    data->Height = static_cast<UINT>(r.Height);
    data->PixelFormat = format;
    // Carries the rectangle's corner to GdipBitmapUnlockBits, X in the upper bits and Y in the low
    // 16: (10, 2) is 0xA0002.
    data->Reserved = (static_cast<UINT_PTR>(r.X) << 16) | static_cast<UINT_PTR>(r.Y);
    bitmap->lockedForWrite = flags & ImageLockModeWrite;
    bitmap->isLocked = true;
    return Ok;
}

Status GdipBitmapUnlockBits(GpBitmap* image, BitmapData* data) {
    BitmapImpl* bitmap = AsBitmap(image);
    if (!bitmap || !data) return InvalidParameter;
    if (!bitmap->isLocked) return WrongState;
    // A read lock has nothing to store. For a write lock the corner, size and format come from
    // `data`, so the caller must hand back what the lock filled in; the pixels come from `locked`,
    // not from data->Scan0.
    if (bitmap->lockedForWrite) {
        int x0 = static_cast<int>(data->Reserved >> 16), y0 = static_cast<int>(data->Reserved & 0xFFFF);
        for (UINT y = 0; y < data->Height; ++y) {
            for (UINT x = 0; x < data->Width; ++x) {
                uint32_t v;
                std::memcpy(&v, bitmap->locked.data() + (static_cast<size_t>(y) * data->Width + x) * 4, 4);
                if (data->PixelFormat == PixelFormat32bppPARGB) v = BitmapImpl::Unpremultiply(v);
                bitmap->storeStraight(x0 + static_cast<int>(x), y0 + static_cast<int>(y), v);
            }
        }
    }
    bitmap->locked.clear();
    bitmap->isLocked = false;
    return Ok;
}

Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
    BitmapImpl* bmp = AsBitmap(image);
    // Graphics are given for pixel bitmaps only, which is why the drawing calls need not decode
    // their target.
    if (!bmp || !graphics || bmp->decoded()) return InvalidParameter;
    auto g = std::make_unique<GpGraphics>();
    g->target = bmp;
    *graphics = g.release();  // the caller's, freed by GdipDeleteGraphics
    return Ok;
}

// Replaces each pixel, alpha included, instead of blending; storeStraight adapts the colour to
// premultiplied memory.
Status GdipGraphicsClear(GpGraphics* graphics, ARGB color) {
    if (!graphics || !graphics->target) return InvalidParameter;
    BitmapImpl* t = graphics->target;
    for (int y = 0; y < t->height; ++y) {
        for (int x = 0; x < t->width; ++x) t->storeStraight(x, y, color);
    }
    return Ok;
}

// Scales by nearest sample and blends the source over the target, skipping what falls outside the
// target.
Status GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height) {
    BitmapImpl* src = AsBitmap(image);
    if (!graphics || !graphics->target || !src || width <= 0 || height <= 0) return InvalidParameter;
    if (Status shown = src->showActive(); shown != Ok) return shown;
    BitmapImpl* t = graphics->target;
    for (int dy = 0; dy < height; ++dy) {
        int ty = y + dy;
        if (ty < 0 || ty >= t->height) continue;
        // Widened so the product cannot overflow. As dy stays below height, sy stays below the
        // source height: 10 rows drawn as 4 take rows 0, 2, 5 and 7.
        int sy = static_cast<int>(static_cast<int64_t>(dy) * src->height / height);
        for (int dx = 0; dx < width; ++dx) {
            int tx = x + dx;
            if (tx < 0 || tx >= t->width) continue;
            int sx = static_cast<int>(static_cast<int64_t>(dx) * src->width / width);
            uint32_t s = src->straightAt(sx, sy);
            uint32_t sa = s >> 24;
            if (sa == 255) {
                t->storeStraight(tx, ty, s);
                continue;
            }
            // A fully transparent pixel leaves the target as it is. Past this test sa is above 0,
            // so oa is too and the division below is sound.
            if (sa == 0) continue;
            uint32_t d = t->straightAt(tx, ty);
            // The share of the target's alpha that shows through is at most 255 - sa, so oa fits a
            // byte. Half red 0x80FF0000 over opaque blue 0xFF0000FF gives sa 128, da 127, oa 255,
            // red 128 and blue 127: 0xFF80007F.
            uint32_t da = Div255((d >> 24) * (255 - sa));
            uint32_t oa = sa + da;
            uint32_t out = oa << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t c = (((s >> shift) & 0xFF) * sa + ((d >> shift) & 0xFF) * da + oa / 2) / oa;
                out |= c << shift;
            }
            t->storeStraight(tx, ty, out);
        }
    }
    return Ok;
}

Status GdipDeleteGraphics(GpGraphics* graphics) {
    if (!graphics) return InvalidParameter;
    delete graphics;  // the flat API hands graphics to the caller, who frees them here
    return Ok;
}

namespace {

// The strings are literals, so the copies GdipGetImageEncoders gives out can point at them and
// callers have no strings to free.
const ImageCodecInfo kEncoders[] = {
    {kBmpEncoder, ImageFormatBMP, L"Built-in BMP Codec", nullptr, L"BMP", L"*.BMP;*.DIB", L"image/bmp", 0x10007, 1, 0,
     0, nullptr, nullptr},
    {kPngEncoder, ImageFormatPNG, L"Built-in PNG Codec", nullptr, L"PNG", L"*.PNG", L"image/png", 0x10007, 1, 0, 0,
     nullptr, nullptr},
};
constexpr UINT kEncoderCount = sizeof kEncoders / sizeof kEncoders[0];

}  // namespace

Status GdipGetImageEncodersSize(UINT* numEncoders, UINT* size) {
    if (!numEncoders || !size) return InvalidParameter;
    *numEncoders = kEncoderCount;
    *size = static_cast<UINT>(sizeof kEncoders);
    return Ok;
}

Status GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
    // Both numbers must be the ones GdipGetImageEncodersSize gave, since the copy below is exactly
    // that long.
    if (!encoders || numEncoders != kEncoderCount || size != sizeof kEncoders) return GenericError;
    std::memcpy(encoders, kEncoders, sizeof kEncoders);
    return Ok;
}

Status GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* clsidEncoder,
                           const EncoderParameters* encoderParams) {
    BitmapImpl* bmp = AsBitmap(image);
    if (!bmp || !filename || !clsidEncoder) return InvalidParameter;
    const bool png = IsEqualGUID(*clsidEncoder, kPngEncoder);
    // Only the ids listed in kEncoders are accepted, and this is settled before a frame is
    // decoded.
    if (!png && !IsEqualGUID(*clsidEncoder, kBmpEncoder)) return FileNotFound;
    if (Status shown = bmp->showActive(); shown != Ok) return shown;
    // The writers are handed packed straight BGRA, while the bitmap may have padded rows or
    // premultiplied pixels, so each pixel goes through straightAt. Just the active frame is saved.
    std::vector<uint8_t> pixels(static_cast<size_t>(bmp->width) * bmp->height * 4);
    for (int y = 0; y < bmp->height; ++y) {
        for (int x = 0; x < bmp->width; ++x) {
            uint32_t v = bmp->straightAt(x, y);
            std::memcpy(pixels.data() + (static_cast<size_t>(y) * bmp->width + x) * 4, &v, 4);
        }
    }
    std::string path = PathToUtf8(filename);
    std::string error;
    bool ok = png ? platform::codec::WritePng(path, pixels.data(), bmp->width, bmp->height, &error)
                  : platform::codec::WriteBmp(path, pixels.data(), bmp->width, bmp->height, &error);
    return ok ? Ok : Win32Error;
}

}  // namespace DllExports
}  // namespace Gdiplus
