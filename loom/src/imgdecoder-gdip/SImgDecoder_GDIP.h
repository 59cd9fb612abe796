// The GDI+ image decoder plug-in: frames composited by GDI+, delays in milliseconds.
#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <vector>

#include "GdipDecode.h"
#include "IImgDecoder.h"

namespace LOOM {

class SImgFrame_GDIP : public IImgFrame {
public:
    BOOL GetSize(UINT* width, UINT* height) override;
    BOOL CopyPixels(const RECT* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;
    int GetDelay() override { return delay_; }

    int delay_ = 0;
    UINT width_ = 0;
    UINT height_ = 0;
    std::vector<BYTE> pixels_;
};

class SImgX_GDIP : public TObjRefImpl<IImgX> {
public:
    int LoadFromMemory(void* data, size_t size) override;
    int LoadFromFileA(const char* path) override;
    int LoadFromFileW(const wchar_t* path) override;
    UINT GetFrameCount() override { return static_cast<UINT>(frames_.size()); }
    IImgFrame* GetFrame(UINT index) override { return index < frames_.size() ? &frames_[index] : nullptr; }

private:
    int Attach(GdipDecodedImage& image);
    std::vector<SImgFrame_GDIP> frames_;
};

class SImgDecoderFactory_GDIP : public TObjRefImpl<IImgDecoderFactory> {
public:
    BOOL CreateImgX(IImgX** out) override;
    HRESULT SaveImage(IBitmap* bitmap, const wchar_t* path, const GUID* format) override;
    const wchar_t* GetDescription() const override { return L"gdi+"; }

private:
    GdiplusSession gdiplus_;
};

// Saves the bitmap through the GDI+ encoder of the format (ImageFormatPNG, ImageFormatBMP).
HRESULT SaveImageWithGdip(IBitmap* bitmap, const wchar_t* path, const GUID* format);

// Premultiplies straight BGRA in place: c' = c x a / 255 (integer division).
void PremultiplyBgra(BYTE* pixels, size_t count);

}  // namespace LOOM
