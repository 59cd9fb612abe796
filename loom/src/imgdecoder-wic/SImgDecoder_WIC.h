// The imaging-component decoder plug-in. Its frames are decoded through GDI+, converted to
// premultiplied BGRA as the component's format converter would, and carry no delay.
#pragma once

#include <windows.h>

#include <vector>

#include "../imgdecoder-gdip/GdipDecode.h"
#include "IImgDecoder.h"

namespace LOOM {

class SImgFrame_WIC : public IImgFrame {
public:
    BOOL GetSize(UINT* width, UINT* height) override;
    // rect (left, top, right, bottom) or null for the whole frame; rows of `stride` bytes.
    BOOL CopyPixels(const RECT* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;
    int GetDelay() override { return 0; }

    UINT width_ = 0;
    UINT height_ = 0;
    // Empty when the frame could not be decoded or converted.
    std::vector<BYTE> source_;
};

class SImgX_WIC : public TObjRefImpl<IImgX> {
public:
    int LoadFromMemory(void* data, size_t size) override;
    int LoadFromFileA(const char* path) override;
    int LoadFromFileW(const wchar_t* path) override;
    UINT GetFrameCount() override { return static_cast<UINT>(frames_.size()); }
    IImgFrame* GetFrame(UINT index) override { return index < frames_.size() ? &frames_[index] : nullptr; }

private:
    int Load(const BYTE* data, size_t size);
    std::vector<SImgFrame_WIC> frames_;
    BOOL premultiplied_ = TRUE;
};

class SImgDecoderFactory_WIC : public TObjRefImpl<IImgDecoderFactory> {
public:
    BOOL CreateImgX(IImgX** out) override;
    HRESULT SaveImage(IBitmap*, const wchar_t*, const GUID*) override { return E_FAIL; }
    const wchar_t* GetDescription() const override { return L"wic"; }

private:
    GdiplusSession gdiplus_;
};

}  // namespace LOOM
