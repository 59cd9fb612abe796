/*
 * Loads PNG files, animated or still, into one block of pixels with a frame object pointing at
 * each image. Memory and file sources are both wrapped in an IPngReader and go through Load, which
 * has LoadApng gather the bytes and decode them with GDI+, then calls Attach to premultiply and
 * slice the result. The frames own no pixels, so they are valid only as long as the record they
 * point into is unchanged.
 */
#include "SImgDecoder_PNG.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "../imgdecoder-gdip/SImgDecoder_GDIP.h"
#include "../imgdecoder-wic/ReadWholeFile.h"
#include "IRender.h"
#include "SRefPtr.h"

namespace LOOM {

size_t IPngReader_Mem::read(void* buffer, size_t length) {
    // Clamping to what is left makes the read at the end return 0, which ends the loop in
    // LoadApng.
    size_t n = std::min(length, size_ - offset_);
    std::memcpy(buffer, data_ + offset_, n);
    offset_ += n;
    return n;
}

bool LoadApng(IPngReader& reader, APNGDATA& record) {
    static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<BYTE> bytes(8);
    // The signature stays at the front of bytes because the decoder needs the file from its first
    // byte.
    if (reader.read(bytes.data(), 8) != 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
    BYTE chunk[65536];
    size_t got;
    while ((got = reader.read(chunk, sizeof chunk)) > 0) {
        // Checked before the chunk is added, so the gathered file, signature included, never grows
        // past the limit.
        if (bytes.size() + got > kMaxImageFileBytes) return false;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    GdipDecodedImage image;
    if (!DecodeGdipMemory(bytes.data(), bytes.size(), image)) return false;
    // The record is replaced only once decoding has succeeded; until then it keeps its earlier
    // contents.
    record = APNGDATA();
    record.width = static_cast<int>(image.width);
    record.height = static_cast<int>(image.height);
    record.frameCount = static_cast<int>(image.frames.size());
    record.playCount = image.loopCount;
    const size_t frameBytes = static_cast<size_t>(image.width) * image.height * 4;
    record.pixels.reserve(frameBytes * image.frames.size());
    for (const GdipDecodedFrame& f : image.frames) {
        record.pixels.insert(record.pixels.end(), f.pixels.begin(), f.pixels.end());
        // Delays stay in hundredths and are capped to fit 16 bits, so 70000 becomes 65535. A still
        // image adds none.
        if (image.animated) record.delays.push_back(static_cast<unsigned short>(std::min<UINT>(f.delayCs, 0xFFFF)));
    }
    return true;
}

BOOL SImgFrame_PNG::GetSize(UINT* width, UINT* height) {
    if (!pixels_) return FALSE;
    *width = width_;
    *height = height_;
    return TRUE;
}

BOOL SImgFrame_PNG::CopyPixels(const RECT*, UINT, UINT bufferSize, BYTE* buffer) {
    if (!pixels_ || !buffer || bufferSize != static_cast<size_t>(width_) * height_ * 4) return FALSE;
    std::memcpy(buffer, pixels_, bufferSize);
    return TRUE;
}

// Premultiplies the record (its pixels are blue, green, red, alpha already) and makes one
// frame per image pointing into it.
void SImgX_PNG::Attach() {
    PremultiplyBgra(record_.pixels.data(), record_.pixels.size() / 4);
    frames_.assign(static_cast<size_t>(record_.frameCount), SImgFrame_PNG());
    const size_t frameBytes = static_cast<size_t>(record_.width) * record_.height * 4;
    for (int i = 0; i < record_.frameCount; ++i) {
        SImgFrame_PNG& f = frames_[static_cast<size_t>(i)];
        f.width_ = static_cast<UINT>(record_.width);
        f.height_ = static_cast<UINT>(record_.height);
        // Still images have an empty delay list and get 0.
        f.delay_ = static_cast<size_t>(i) < record_.delays.size() ? record_.delays[static_cast<size_t>(i)] : 0;
        // Frames lie back to back: at 10 x 4 pixels each takes 160 bytes, so frame 2 starts at
        // 320. Resizing the pixel vector after this would leave the pointers dangling.
        f.pixels_ = record_.pixels.data() + frameBytes * static_cast<size_t>(i);
    }
}

int SImgX_PNG::Load(IPngReader& reader) {
    // Frames go first because they point into the record that is about to be replaced.
    frames_.clear();
    if (!LoadApng(reader, record_)) {
        record_ = APNGDATA();
        return 0;
    }
    Attach();
    return static_cast<int>(frames_.size());
}

int SImgX_PNG::LoadFromMemory(void* data, size_t size) {
    if (!data) return 0;
    IPngReader_Mem reader(static_cast<const BYTE*>(data), size);
    return Load(reader);
}

int SImgX_PNG::LoadFromFileW(const wchar_t* path) {
    if (!path) return 0;
    // With length -1 the count includes the terminator, so an empty path still gives 1.
    int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return 0;
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, -1, &utf8[0], n, nullptr, nullptr);
    FILE* file = std::fopen(utf8.c_str(), "rb");
    if (!file) return 0;
    IPngReader_File reader(file);
    int frames = Load(reader);
    std::fclose(file);
    return frames;
}

int SImgX_PNG::LoadFromFileA(const char* path) { return LoadImgFromFileA(this, path); }

BOOL SImgDecoderFactory_PNG::CreateImgX(IImgX** out) {
    return CreateRefInto<SImgX_PNG>(out);
}

// An 8-bit RGBA PNG, whatever format is asked for.
HRESULT SImgDecoderFactory_PNG::SaveImage(IBitmap* bitmap, const wchar_t* path, const GUID*) {
    if (!bitmap) return E_INVALIDARG;
    if (!path) return E_FAIL;
    return SaveImageWithGdip(bitmap, path, &Gdiplus::ImageFormatPNG);
}

BOOL CreateImgDecoderFactoryPng(IImgDecoderFactory** out) {
    return CreateRefInto<SImgDecoderFactory_PNG>(out);
}

}  // namespace LOOM
