// The stb_image decoder plug-in: one frame (the first of an animation), no delay.
#pragma once

#include <windows.h>

#include <vector>

#include "IImgDecoder.h"

namespace LOOM {

// Owns its pixels as premultiplied BGRA without row padding; SImgX_STB::Decode fills them together
// with the size.
class SImgFrame_STB : public IImgFrame {
public:
    BOOL GetSize(UINT* width, UINT* height) override;
    BOOL CopyPixels(const RECT* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;
    int GetDelay() override { return 0; }

    std::vector<BYTE> pixels_;
    UINT width_ = 0;
    UINT height_ = 0;
};

class SImgX_STB : public TObjRefImpl<IImgX> {
public:
    int LoadFromMemory(void* data, size_t size) override;
    int LoadFromFileA(const char* path) override;
    int LoadFromFileW(const wchar_t* path) override;
    UINT GetFrameCount() override { return hasFrame_ ? 1 : 0; }
    // The pointer leads into this object, so it is valid only while the object lives, and the next
    // load changes the frame behind it.
    IImgFrame* GetFrame(UINT index) override { return hasFrame_ && index == 0 ? &frame_ : nullptr; }

private:
    int Decode(const BYTE* data, size_t size);
    SImgFrame_STB frame_;
    // Set last in a successful decode. The accessors go by this flag, not by frame_, which can
    // still hold an earlier image.
    bool hasFrame_ = false;
};

class SImgDecoderFactory_STB : public TObjRefImpl<IImgDecoderFactory> {
public:
    BOOL CreateImgX(IImgX** out) override;
    HRESULT SaveImage(IBitmap*, const wchar_t*, const GUID*) override { return E_NOTIMPL; }
    const wchar_t* GetDescription() const override { return L"stb"; }
};

}  // namespace LOOM
