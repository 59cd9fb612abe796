// The animated-PNG decoder plug-in: frames of the animation composited onto the canvas,
// delays in hundredths of a second.
#pragma once

#include <windows.h>

#include <cstdio>
#include <vector>

#include "../imgdecoder-gdip/GdipDecode.h"
#include "IImgDecoder.h"

namespace LOOM {

// The byte source of the PNG loader.
struct IPngReader {
    virtual size_t read(void* buffer, size_t length) = 0;
    virtual ~IPngReader() = default;
};

class IPngReader_File : public IPngReader {
public:
    explicit IPngReader_File(FILE* file) : file_(file) {}
    size_t read(void* buffer, size_t length) override { return std::fread(buffer, 1, length, file_); }

private:
    FILE* file_;
};

class IPngReader_Mem : public IPngReader {
public:
    IPngReader_Mem(const BYTE* data, size_t size) : data_(data), size_(size) {}
    size_t read(void* buffer, size_t length) override;

private:
    const BYTE* data_;
    size_t size_;
    size_t offset_ = 0;
};

// The decoded animation: all frames' pixels one after the other.
struct APNGDATA {
    std::vector<BYTE> pixels;
    std::vector<unsigned short> delays;
    int width = 0;
    int height = 0;
    int frameCount = 0;
    int playCount = 0;
};

class SImgFrame_PNG : public IImgFrame {
public:
    BOOL GetSize(UINT* width, UINT* height) override;
    BOOL CopyPixels(const RECT* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;
    int GetDelay() override { return delay_; }

    int delay_ = 0;
    UINT width_ = 0;
    UINT height_ = 0;
    const BYTE* pixels_ = nullptr;
};

class SImgX_PNG : public TObjRefImpl<IImgX> {
public:
    int LoadFromMemory(void* data, size_t size) override;
    int LoadFromFileA(const char* path) override;
    int LoadFromFileW(const wchar_t* path) override;
    UINT GetFrameCount() override { return static_cast<UINT>(frames_.size()); }
    IImgFrame* GetFrame(UINT index) override { return index < frames_.size() ? &frames_[index] : nullptr; }

private:
    int Load(IPngReader& reader);
    void Attach();
    APNGDATA record_;
    std::vector<SImgFrame_PNG> frames_;
};

class SImgDecoderFactory_PNG : public TObjRefImpl<IImgDecoderFactory> {
public:
    BOOL CreateImgX(IImgX** out) override;
    HRESULT SaveImage(IBitmap* bitmap, const wchar_t* path, const GUID* format) override;
    const wchar_t* GetDescription() const override { return L"apng"; }

private:
    GdiplusSession gdiplus_;
};

// Loads a PNG (animated or not) from the reader; false for anything that is not a PNG or does
// not decode.
bool LoadApng(IPngReader& reader, APNGDATA& record);

}  // namespace LOOM
