#include "SImgDecoder_GDIP.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "IRender.h"

namespace LOOM {

using namespace Gdiplus;

void PremultiplyBgra(BYTE* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        BYTE* p = pixels + i * 4;
        const unsigned a = p[3];
        p[0] = static_cast<BYTE>(p[0] * a / 255);
        p[1] = static_cast<BYTE>(p[1] * a / 255);
        p[2] = static_cast<BYTE>(p[2] * a / 255);
    }
}

BOOL SImgFrame_GDIP::GetSize(UINT* width, UINT* height) {
    if (pixels_.empty()) return FALSE;
    *width = width_;
    *height = height_;
    return TRUE;
}

BOOL SImgFrame_GDIP::CopyPixels(const RECT*, UINT, UINT bufferSize, BYTE* buffer) {
    if (pixels_.empty() || !buffer || bufferSize != pixels_.size()) return FALSE;
    std::memcpy(buffer, pixels_.data(), pixels_.size());
    return TRUE;
}

namespace {

// Copies a locked 32-bit ARGB bitmap into a frame, premultiplied.
bool CopyLocked(GpBitmap* bitmap, UINT width, UINT height, SImgFrame_GDIP& frame) {
    BitmapData data{};
    GpRect rect{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) return false;
    frame.width_ = width;
    frame.height_ = height;
    frame.pixels_.resize(static_cast<size_t>(width) * height * 4);
    for (UINT y = 0; y < height; ++y) {
        std::memcpy(frame.pixels_.data() + static_cast<size_t>(y) * width * 4,
                    static_cast<const BYTE*>(data.Scan0) + static_cast<size_t>(y) * data.Stride,
                    static_cast<size_t>(width) * 4);
    }
    GdipBitmapUnlockBits(bitmap, &data);
    PremultiplyBgra(frame.pixels_.data(), static_cast<size_t>(width) * height);
    return true;
}

std::vector<UINT> FrameDelays(GpBitmap* bitmap, UINT count) {
    std::vector<UINT> delays(count, 0);
    UINT size = 0;
    if (GdipGetPropertyItemSize(bitmap, PropertyTagFrameDelay, &size) != Ok || size < sizeof(PropertyItem)) {
        return delays;
    }
    std::vector<BYTE> buffer(size);
    auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
    if (GdipGetPropertyItem(bitmap, PropertyTagFrameDelay, size, item) != Ok) return delays;
    const UINT values = item->length / 4;
    for (UINT i = 0; i < count && i < values; ++i) std::memcpy(&delays[i], static_cast<BYTE*>(item->value) + i * 4, 4);
    return delays;
}

}  // namespace

int SImgX_GDIP::LoadFrames(GpBitmap* bitmap) {
    frames_.clear();
    UINT count = 0, width = 0, height = 0;
    GdipImageGetFrameCount(bitmap, &FrameDimensionTime, &count);
    if (count == 0) count = 1;
    GdipGetImageWidth(bitmap, &width);
    GdipGetImageHeight(bitmap, &height);
    if (count == 1) {
        frames_.resize(1);
        if (!CopyLocked(bitmap, width, height, frames_[0])) frames_.clear();
        return static_cast<int>(frames_.size());
    }
    // Frames without a delay property show for the shortest time, 100 ms.
    std::vector<UINT> delays = FrameDelays(bitmap, count);
    GpBitmap* canvas = nullptr;
    if (GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0, PixelFormat32bppARGB, nullptr,
                                  &canvas) != Ok) {
        return 0;
    }
    GpGraphics* graphics = nullptr;
    GdipGetImageGraphicsContext(canvas, &graphics);
    frames_.resize(count);
    for (UINT i = 0; i < count; ++i) {
        GdipImageSelectActiveFrame(bitmap, &FrameDimensionTime, i);
        GdipGraphicsClear(graphics, 0);
        GdipDrawImageRectI(graphics, bitmap, 0, 0, static_cast<INT>(width), static_cast<INT>(height));
        CopyLocked(canvas, width, height, frames_[i]);
        frames_[i].delay_ = 10 * static_cast<int>(std::max<UINT>(delays[i], 10));
    }
    GdipDeleteGraphics(graphics);
    GdipDisposeImage(canvas);
    return static_cast<int>(frames_.size());
}

int SImgX_GDIP::LoadFromMemory(void* data, size_t size) {
    if (!data || size > 0xFFFFFFFFu) return 0;
    GpBitmap* bitmap = nullptr;
    GdipCreateBitmapFromMemory(data, static_cast<UINT>(size), &bitmap);
    if (!bitmap) return 0;
    int frames = LoadFrames(bitmap);
    GdipDisposeImage(bitmap);
    return frames;
}

int SImgX_GDIP::LoadFromFileW(const wchar_t* path) {
    GpBitmap* bitmap = nullptr;
    GdipCreateBitmapFromFile(path, &bitmap);
    if (!bitmap) return 0;
    int frames = LoadFrames(bitmap);
    GdipDisposeImage(bitmap);
    return frames;
}

int SImgX_GDIP::LoadFromFileA(const char* path) { return LoadImgFromFileA(this, path); }

SImgDecoderFactory_GDIP::SImgDecoderFactory_GDIP() {
    GdiplusStartupInput input;
    if (GdiplusStartup(&token_, &input, nullptr) != Ok) token_ = 0;
}

SImgDecoderFactory_GDIP::~SImgDecoderFactory_GDIP() {
    if (token_) GdiplusShutdown(token_);
}

BOOL SImgDecoderFactory_GDIP::CreateImgX(IImgX** out) {
    *out = new (std::nothrow) SImgX_GDIP;
    return *out != nullptr;
}

HRESULT SImgDecoderFactory_GDIP::SaveImage(IBitmap* bitmap, const wchar_t* path, const GUID* format) {
    if (!bitmap || !path || !format) return E_INVALIDARG;
    UINT count = 0, size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Ok) return E_FAIL;
    std::vector<BYTE> buffer;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    auto* encoders = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (GdipGetImageEncoders(count, size, encoders) != Ok) return E_FAIL;
    const CLSID* encoder = nullptr;
    for (UINT i = 0; i < count && !encoder; ++i) {
        if (IsEqualGUID(encoders[i].FormatID, *format)) encoder = &encoders[i].Clsid;
    }
    if (!encoder) return E_FAIL;
    GpBitmap* wrapped = nullptr;
    const INT width = static_cast<INT>(bitmap->Width()), height = static_cast<INT>(bitmap->Height());
    BYTE* pixels = static_cast<BYTE*>(bitmap->GetPixelBuffer());
    if (!pixels || GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB, pixels, &wrapped) != Ok) {
        bitmap->ReleasePixelBuffer(pixels);
        return E_FAIL;
    }
    Status status = GdipSaveImageToFile(wrapped, path, encoder, nullptr);
    GdipDisposeImage(wrapped);
    bitmap->ReleasePixelBuffer(pixels);
    return status == Ok ? S_OK : E_FAIL;
}

BOOL CreateImgDecoderFactoryGdip(IImgDecoderFactory** out) {
    *out = new (std::nothrow) SImgDecoderFactory_GDIP;
    return *out != nullptr;
}

int LoadImgFromFileA(IImgX* image, const char* path) {
    if (!path) return 0;
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0) return 0;
    return image->LoadFromFileW(wide);
}

}  // namespace LOOM
