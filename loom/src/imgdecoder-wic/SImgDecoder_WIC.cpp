/*
 * Decodes an image into frames of 32-bit pixels and copies rectangles out of them into the
 * caller's buffer. Loads from memory and from a wide path both end in Load, which replaces the
 * object's frames and returns their number, or 0 on failure.
 */
#include "SImgDecoder_WIC.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "../imgdecoder-gdip/SImgDecoder_GDIP.h"
#include "ReadWholeFile.h"
#include "SRefPtr.h"

namespace LOOM {

BOOL SImgFrame_WIC::GetSize(UINT* width, UINT* height) {
    if (source_.empty()) return FALSE;
    *width = width_;
    *height = height_;
    return TRUE;
}

BOOL SImgFrame_WIC::CopyPixels(const RECT* rect, UINT stride, UINT bufferSize, BYTE* buffer) {
    if (source_.empty() || !buffer) return FALSE;
    RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
    // Right and bottom are exclusive. An empty rectangle is refused here, so rows is at least 1
    // and rows - 1 below cannot wrap around.
    if (r.left < 0 || r.top < 0 || r.right > static_cast<LONG>(width_) || r.bottom > static_cast<LONG>(height_) ||
        r.right <= r.left || r.bottom <= r.top) {
        return FALSE;
    }
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * 4;
    const size_t rows = static_cast<size_t>(r.bottom - r.top);
    // The last row needs only its pixels, not a full stride: 10 x 3 pixels with a stride of 64
    // need 2 * 64 + 40 = 168 bytes.
    if (stride < rowBytes || bufferSize < stride * (rows - 1) + rowBytes) return FALSE;
    for (size_t y = 0; y < rows; ++y) {
        std::memcpy(buffer + y * stride, source_.data() + ((r.top + y) * width_ + r.left) * 4, rowBytes);
    }
    return TRUE;
}

int SImgX_WIC::Load(const BYTE* data, size_t size) {
    // GetFrame hands out pointers into this vector, so loading again invalidates frames obtained
    // earlier, even when the new load fails.
    frames_.clear();
    GdipDecodedImage image;
    if (!DecodeGdipMemory(data, size, image)) return 0;
    frames_.resize(image.frames.size());
    for (size_t i = 0; i < image.frames.size(); ++i) {
        SImgFrame_WIC& f = frames_[i];
        f.width_ = image.width;
        f.height_ = image.height;
        // Takes over the decoded buffer instead of copying it; the premultiplication below then
        // works in place, at 4 bytes per pixel.
        f.source_ = std::move(image.frames[i].pixels);
        if (premultiplied_) PremultiplyBgra(f.source_.data(), f.source_.size() / 4);
    }
    return static_cast<int>(frames_.size());
}

int SImgX_WIC::LoadFromMemory(void* data, size_t size) { return Load(static_cast<const BYTE*>(data), size); }

int SImgX_WIC::LoadFromFileW(const wchar_t* path) {
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes)) return 0;
    return Load(bytes.data(), bytes.size());
}

int SImgX_WIC::LoadFromFileA(const char* path) { return LoadImgFromFileA(this, path); }

BOOL SImgDecoderFactory_WIC::CreateImgX(IImgX** out) {
    return CreateRefInto<SImgX_WIC>(out);
}

BOOL CreateImgDecoderFactoryWic(IImgDecoderFactory** out) {
    return CreateRefInto<SImgDecoderFactory_WIC>(out);
}

}  // namespace LOOM
