/*
 * Decodes an image with stb_image into a single premultiplied BGRA frame. Both memory and file
 * loads end in Decode, which reads the header, checks the size and charges the budget before the
 * pixels are decoded. The image reports a frame only after all of these steps have succeeded.
 */
#include "SImgDecoder_STB.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "../imgdecoder-gdip/SImgDecoder_GDIP.h"
#include "../imgdecoder-wic/ReadWholeFile.h"
#include "stb_unit.h"
#include "SRefPtr.h"
#include "SResourceBudget.h"

namespace LOOM {

BOOL SImgFrame_STB::GetSize(UINT* width, UINT* height) {
    *width = width_;
    *height = height_;
    return TRUE;
}

BOOL SImgFrame_STB::CopyPixels(const RECT*, UINT, UINT bufferSize, BYTE* buffer) {
    if (!buffer || bufferSize != static_cast<size_t>(width_) * height_ * 4 || pixels_.empty()) return FALSE;
    std::memcpy(buffer, pixels_.data(), bufferSize);
    return TRUE;
}

namespace {

// Sizes in the header are checked before stb_image allocates for them: at most 32767 on a
// side and 64 M pixels (256 MiB of pixels).
constexpr int kMaxSide = 32767;
// The side limit alone is not enough: 32767 x 2048 is 67106816 pixels and passes, while 32767 x
// 2049 exceeds 67108864 and is refused.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

}  // namespace

int SImgX_STB::Decode(const BYTE* data, size_t size) {
    hasFrame_ = false;
    frame_ = SImgFrame_STB();
    // The stb calls take the size as an int.
    if (!data || size > INT_MAX) return 0;
    int w = 0, h = 0;
    if (!stb::StbInfo(data, static_cast<int>(size), &w, &h)) return 0;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
        static_cast<uint64_t>(w) * h > kMaxPixels) {
        return 0;
    }
    // Charged to the resource library being loaded, if any, before it is decoded.
    SResourceBudget* budget = SResourceBudget::Current();
    if (budget && !budget->ChargeImage(static_cast<uint64_t>(w), static_cast<uint64_t>(h), 1)) return 0;
    uint8_t* rgba = stb::StbLoadRgba(data, static_cast<int>(size), &w, &h);
    if (!rgba) return 0;
    frame_.width_ = static_cast<UINT>(w);
    frame_.height_ = static_cast<UINT>(h);
    frame_.pixels_.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
    stb::StbFree(rgba);
    // stb_image delivers red first, so red and blue trade places to give BGRA.
    for (size_t i = 0; i < frame_.pixels_.size(); i += 4) std::swap(frame_.pixels_[i], frame_.pixels_[i + 2]);
    PremultiplyBgra(frame_.pixels_.data(), frame_.pixels_.size() / 4);
    hasFrame_ = true;
    return 1;
}

int SImgX_STB::LoadFromMemory(void* data, size_t size) { return Decode(static_cast<const BYTE*>(data), size); }

int SImgX_STB::LoadFromFileW(const wchar_t* path) {
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes)) {
        // The old pixels stay in frame_ but can no longer be reached through GetFrame.
        hasFrame_ = false;
        return 0;
    }
    return Decode(bytes.data(), bytes.size());
}

int SImgX_STB::LoadFromFileA(const char* path) { return LoadImgFromFileA(this, path); }

BOOL SImgDecoderFactory_STB::CreateImgX(IImgX** out) {
    return CreateRefInto<SImgX_STB>(out);
}

BOOL CreateImgDecoderFactoryStb(IImgDecoderFactory** out) {
    return CreateRefInto<SImgDecoderFactory_STB>(out);
}

}  // namespace LOOM
