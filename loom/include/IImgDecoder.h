// Image decoder plug-ins: a factory makes images, an image decodes bytes into frames of 32-bit
// premultiplied pixels (blue, green, red, alpha in memory order, rows top-down, no padding).
#pragma once

#include <windows.h>

#include "IObjRef.h"

namespace LOOM {

struct IBitmap;

// One decoded frame, owned by its image.
struct IImgFrame {
    virtual BOOL GetSize(UINT* width, UINT* height) = 0;
    virtual BOOL CopyPixels(const RECT* rect, UINT stride, UINT bufferSize, BYTE* buffer) = 0;
    // The frame's display time, in the plug-in's unit.
    virtual int GetDelay() = 0;

protected:
    ~IImgFrame() = default;
};

struct IImgX : public IObjRef {
    // Returns the number of frames decoded (0 on failure).
    virtual int LoadFromMemory(void* data, size_t size) = 0;
    virtual int LoadFromFileA(const char* path) = 0;
    virtual int LoadFromFileW(const wchar_t* path) = 0;
    virtual UINT GetFrameCount() = 0;
    // Null for an index not below the frame count.
    virtual IImgFrame* GetFrame(UINT index) = 0;
    virtual ~IImgX() = default;
};

struct IImgDecoderFactory : public IObjRef {
    virtual BOOL CreateImgX(IImgX** out) = 0;
    virtual HRESULT SaveImage(IBitmap* bitmap, const wchar_t* path, const GUID* format) = 0;
    virtual const wchar_t* GetDescription() const = 0;
    virtual ~IImgDecoderFactory() = default;
};

// Each stores a new factory with one reference in *out and returns TRUE.
BOOL CreateImgDecoderFactoryGdip(IImgDecoderFactory** out);
BOOL CreateImgDecoderFactoryWic(IImgDecoderFactory** out);
BOOL CreateImgDecoderFactoryStb(IImgDecoderFactory** out);
BOOL CreateImgDecoderFactoryPng(IImgDecoderFactory** out);

// Shared by the plug-ins: converts an ANSI path (at most MAX_PATH characters) and loads it
// with LoadFromFileW; 0 when the path does not fit.
int LoadImgFromFileA(IImgX* image, const char* path);

}  // namespace LOOM
