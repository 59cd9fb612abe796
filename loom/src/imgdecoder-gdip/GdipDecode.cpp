/*
 * Decodes images from memory, a file or an open GDI+ bitmap into tightly packed 32-bit frames. The
 * memory and file entry points only open a bitmap and pass it to DecodeGdipBitmap, which takes one
 * frame straight from a still image or has each frame of an animation drawn on a shared canvas and
 * copied from there. Each frame is charged to the current resource budget before its pixels are
 * produced. Any failure on the way empties the result, so callers never see part of an animation.
 */
#include "GdipDecode.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "SResourceBudget.h"

namespace LOOM {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

GdiplusSession::GdiplusSession() {
    GdiplusStartupInput input;
    if (GdiplusStartup(&token_, &input, nullptr) != Ok) {
        token_ = 0;
        OutputDebugStringA("[imgdecoder] GdiplusStartup failed\n");
    }
}

// A zero token marks a failed start, which must not be paired with a shutdown.
GdiplusSession::~GdiplusSession() {
    if (token_) GdiplusShutdown(token_);
}

namespace {

// Charges a frame of the image to the resource library being loaded, if any, before GDI+ is
// asked to decode it: past the library's allowance the decode stops there.
bool ChargeFrame(const GdipDecodedImage& image) {
    SResourceBudget* budget = SResourceBudget::Current();
    return !budget || budget->ChargeImage(image.width, image.height, 1);
}

// Copies the bitmap's active frame as straight 32-bit ARGB.
bool CopyLocked(GpBitmap* bitmap, UINT width, UINT height, std::vector<BYTE>& pixels) {
    BitmapData data{};
    GpRect rect{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    // Locking with an explicit format makes GDI+ convert whatever the bitmap holds, so palette or
    // 24-bit images also arrive as four bytes per pixel.
    if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) return false;
    const size_t row = static_cast<size_t>(width) * 4;
    pixels.resize(row * height);
    for (UINT y = 0; y < height; ++y) {
        // Rows go one at a time because the locked stride may differ from width * 4, while the
        // output has no padding.
        std::memcpy(pixels.data() + y * row, static_cast<const BYTE*>(data.Scan0) + static_cast<size_t>(y) * data.Stride,
                    row);
    }
    GdipBitmapUnlockBits(bitmap, &data);
    return true;
}

// The property's value bytes; empty when the image does not have it.
std::vector<BYTE> Property(GpBitmap* bitmap, PROPID id) {
    UINT size = 0;
    // The reported size covers the PropertyItem header and the value behind it. The item's value
    // pointer leads into the same buffer, so the value is copied out before that buffer goes.
    if (GdipGetPropertyItemSize(bitmap, id, &size) != Ok || size < sizeof(PropertyItem)) return {};
    std::vector<BYTE> buffer(size);
    auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
    if (GdipGetPropertyItem(bitmap, id, size, item) != Ok || item->length > size - sizeof(PropertyItem)) return {};
    const BYTE* value = static_cast<const BYTE*>(item->value);
    return std::vector<BYTE>(value, value + item->length);
}

// Each frame drawn on a cleared canvas of the image's size, as GDI+ shows it.
bool DecodeAnimation(GpBitmap* bitmap, UINT count, GdipDecodedImage& out) {
    std::vector<BYTE> delays = Property(bitmap, PropertyTagFrameDelay);
    std::vector<BYTE> loops = Property(bitmap, PropertyTagLoopCount);
    // The count is a 16-bit little-endian value: bytes 05 01 give 5 + 256 = 261.
    if (loops.size() >= 2) out.loopCount = loops[0] | (loops[1] << 8);
    // The first frame is charged before the canvas it is drawn on is made.
    if (!ChargeFrame(out)) return false;
    GpBitmap* canvas = nullptr;
    if (GdipCreateBitmapFromScan0(static_cast<INT>(out.width), static_cast<INT>(out.height), 0, PixelFormat32bppARGB,
                                  nullptr, &canvas) != Ok) {
        return false;
    }
    GpGraphics* graphics = nullptr;
    bool ok = GdipGetImageGraphicsContext(canvas, &graphics) == Ok;
    out.frames.resize(count);
    for (UINT i = 0; ok && i < count; ++i) {
        // Frame 0 was charged before the canvas was made, so only later ones are charged here. The
        // && chain stops before selecting a frame whose charge is refused.
        ok = (i == 0 || ChargeFrame(out)) && GdipImageSelectActiveFrame(bitmap, &FrameDimensionTime, i) == Ok &&
             GdipGraphicsClear(graphics, 0) == Ok &&
             GdipDrawImageRectI(graphics, bitmap, 0, 0, static_cast<INT>(out.width), static_cast<INT>(out.height)) ==
                 Ok &&
             CopyLocked(canvas, out.width, out.height, out.frames[i].pixels);
        // Delays are packed four bytes per frame: frame 2 needs at least 12 bytes and reads from
        // offset 8. Frames past the end of a short list keep 0.
        if (delays.size() >= (i + 1) * 4) std::memcpy(&out.frames[i].delayCs, delays.data() + i * 4, 4);
    }
    if (graphics) GdipDeleteGraphics(graphics);
    GdipDisposeImage(canvas);
    return ok;
}

}  // namespace

bool DecodeGdipBitmap(GpBitmap* bitmap, GdipDecodedImage& out) {
    out = GdipDecodedImage();
    UINT count = 0;
    // An image without a time dimension fails this query and is treated as a single still frame.
    if (GdipImageGetFrameCount(bitmap, &FrameDimensionTime, &count) != Ok || count == 0) count = 1;
    if (GdipGetImageWidth(bitmap, &out.width) != Ok || GdipGetImageHeight(bitmap, &out.height) != Ok ||
        out.width == 0 || out.height == 0) {
        return false;
    }
    bool ok;
    try {
        out.animated = count > 1;
        if (out.animated) {
            ok = DecodeAnimation(bitmap, count, out);
        } else {
            out.frames.resize(1);
            ok = ChargeFrame(out) && CopyLocked(bitmap, out.width, out.height, out.frames[0].pixels);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory while the frame vectors grow counts as a decode failure instead of
        // leaving as an exception.
        ok = false;
    }
    if (!ok) out = GdipDecodedImage();
    return ok;
}

bool DecodeGdipMemory(const void* data, size_t size, GdipDecodedImage& out) {
    out = GdipDecodedImage();
    // The stream call takes a 32-bit size, so a larger one would be cut short by the cast.
    if (!data || size > 0xFFFFFFFFu) return false;
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(data), static_cast<UINT>(size));
    if (!stream) return false;
    GpBitmap* bitmap = nullptr;
    GdipCreateBitmapFromStream(stream, &bitmap);
    // The bitmap holds its own reference to the stream for later frame reads, so this one can go
    // at once, whether or not the bitmap was made.
    stream->Release();
    if (!bitmap) return false;
    bool ok = DecodeGdipBitmap(bitmap, out);
    GdipDisposeImage(bitmap);
    return ok;
}

bool DecodeGdipFile(const wchar_t* path, GdipDecodedImage& out) {
    out = GdipDecodedImage();
    if (!path) return false;
    GpBitmap* bitmap = nullptr;
    GdipCreateBitmapFromFile(path, &bitmap);
    if (!bitmap) return false;
    bool ok = DecodeGdipBitmap(bitmap, out);
    GdipDisposeImage(bitmap);
    return ok;
}

}  // namespace LOOM
