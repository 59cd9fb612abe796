// Image decoding through GDI+, shared by the decoder plug-ins: every frame of an image as
// straight (not premultiplied) BGRA at full size, with its delay and the loop count. GDI+
// decodes a frame when it is selected; each is charged to the resource budget being charged, if
// any, before that, and the decode fails past it.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <vector>

namespace LOOM {

struct GdipDecodedFrame {
    std::vector<BYTE> pixels;  // width * height * 4, rows top to bottom
    UINT delayCs = 0;          // hundredths of a second, 0 when the image gives none
};

struct GdipDecodedImage {
    UINT width = 0;
    UINT height = 0;
    bool animated = false;
    int loopCount = 0;
    std::vector<GdipDecodedFrame> frames;
};

// Keeps GDI+ started while a decoder factory lives.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

private:
    ULONG_PTR token_ = 0;
};

// False (with nothing in out) for anything GDI+ cannot decode.
bool DecodeGdipBitmap(Gdiplus::GpBitmap* bitmap, GdipDecodedImage& out);
bool DecodeGdipMemory(const void* data, size_t size, GdipDecodedImage& out);
bool DecodeGdipFile(const wchar_t* path, GdipDecodedImage& out);

}  // namespace LOOM
