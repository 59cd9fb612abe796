/*
 * Serves GDI+ decoded images as premultiplied frames and saves bitmaps through GDI+ encoders. Both
 * loaders decode into a temporary image and hand it to Attach, which takes over the pixel vectors,
 * premultiplies them and sets the delays. PremultiplyBgra, LoadImgFromFileA and SaveImageWithGdip
 * are free functions that do not depend on the classes here.
 */
#include "SImgDecoder_GDIP.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "IRender.h"
#include "SRefPtr.h"

namespace LOOM {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

void PremultiplyBgra(BYTE* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        BYTE* p = pixels + i * 4;
        // Alpha itself stays as it is: colour 200 at alpha 128 becomes 25600 / 255 = 100. A second
        // pass would darken the pixels again, so each buffer goes through once.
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
    // Only a copy of the whole frame is offered: the rectangle and stride are ignored, and the
    // buffer must match the frame's byte count exactly.
    if (pixels_.empty() || !buffer || bufferSize != pixels_.size()) return FALSE;
    std::memcpy(buffer, pixels_.data(), pixels_.size());
    return TRUE;
}

// Frames without a delay show for the shortest time GDI+ animations use, 100 ms.
int SImgX_GDIP::Attach(GdipDecodedImage& image) {
    frames_.clear();
    frames_.resize(image.frames.size());
    for (size_t i = 0; i < image.frames.size(); ++i) {
        SImgFrame_GDIP& f = frames_[i];
        f.width_ = image.width;
        f.height_ = image.height;
        f.pixels_ = std::move(image.frames[i].pixels);
        PremultiplyBgra(f.pixels_.data(), f.pixels_.size() / 4);
        // Hundredths become milliseconds with a floor of 10 hundredths: 0 and 3 both give 100 ms,
        // 25 gives 250 ms.
        if (image.animated) f.delay_ = 10 * static_cast<int>(std::max<UINT>(image.frames[i].delayCs, 10));
    }
    return static_cast<int>(frames_.size());
}

int SImgX_GDIP::LoadFromMemory(void* data, size_t size) {
    GdipDecodedImage image;
    // The result needs no check: a failed decode leaves the image empty, so Attach drops the
    // earlier frames and returns 0.
    DecodeGdipMemory(data, size, image);
    return Attach(image);
}

int SImgX_GDIP::LoadFromFileW(const wchar_t* path) {
    GdipDecodedImage image;
    DecodeGdipFile(path, image);
    return Attach(image);
}

int SImgX_GDIP::LoadFromFileA(const char* path) { return LoadImgFromFileA(this, path); }

BOOL SImgDecoderFactory_GDIP::CreateImgX(IImgX** out) {
    return CreateRefInto<SImgX_GDIP>(out);
}

HRESULT SImgDecoderFactory_GDIP::SaveImage(IBitmap* bitmap, const wchar_t* path, const GUID* format) {
    return SaveImageWithGdip(bitmap, path, format);
}

HRESULT SaveImageWithGdip(IBitmap* bitmap, const wchar_t* path, const GUID* format) {
    if (!bitmap || !path || !format) return E_INVALIDARG;
    UINT count = 0, size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Ok) return E_FAIL;
    // A byte buffer is used because the size includes the strings that the codec entries point to,
    // not just count entries.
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
    // The wrapper uses the caller's pixels in place without copying them, so it must be disposed
    // before the pixel buffer is released.
    GdipDisposeImage(wrapped);
    bitmap->ReleasePixelBuffer(pixels);
    return status == Ok ? S_OK : E_FAIL;
}

BOOL CreateImgDecoderFactoryGdip(IImgDecoderFactory** out) {
    return CreateRefInto<SImgDecoderFactory_GDIP>(out);
}

int LoadImgFromFileA(IImgX* image, const char* path) {
    if (!path) return 0;
    wchar_t wide[MAX_PATH];
    // Length -1 converts the terminator too. A path that does not fit in MAX_PATH characters
    // returns 0 and loads nothing.
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0) return 0;
    return image->LoadFromFileW(wide);
}

}  // namespace LOOM
