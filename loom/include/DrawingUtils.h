// Drawing helpers shared by the render target and the controls: a memory DC, HIMETRIC
// conversion, and keeping the alpha channel of a 32-bit bitmap across classic GDI calls
// (which leave alpha 0 in every pixel they touch).
#pragma once

#include <windows.h>

#include <vector>

namespace LOOM {

// A memory DC compatible with a reference DC, optionally holding a bitmap.
class CMemDC {
public:
    CMemDC(HDC reference, HBITMAP bitmap);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }
    // From now on the DC owns its bitmap and deletes it when destroyed.
    void OwnBitmap() { ownsBitmap_ = true; }

private:
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    bool ownsBitmap_ = false;
};

// What SaveDcAlpha kept: the bitmap's pixels, the area and its alpha bytes.
struct DCALPHAINFO {
    BYTE* bits = nullptr;
    int width = 0;
    int height = 0;
    RECT area{0, 0, 0, 0};
    std::vector<BYTE> alpha;
    bool saved = false;
};

// Saves the alpha bytes under a rectangle (right and bottom edges included, moved by the
// DC's viewport origin, clipped to the bitmap) of the 32-bit bitmap selected into the DC.
// FALSE when the DC holds no 32-bit bitmap or the area is empty.
BOOL SaveDcAlpha(HDC dc, const RECT* rect, DCALPHAINFO& info);
// Puts the saved alpha bytes back; nothing when nothing was saved.
void RestoreDcAlpha(DCALPHAINFO& info);

void ConvertHiMetricToPixels(const SIZE* himetric, SIZE* pixels);
void ConvertPixelsToHiMetric(const SIZE* pixels, SIZE* himetric);

}  // namespace LOOM
