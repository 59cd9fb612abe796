/*
 * Loads a nine-patch image, whose outermost pixels are markers and not part of the picture.
 * LoadNinePatch reads the margins from the marker runs in the top row and left column, cuts off
 * the one-pixel border and hands the inside to SetImage. Drawing is then that of SSkinImgFrame.
 */
#include <cwchar>
#include <new>
#include <vector>

#include "SLog.h"
#include "SSkinImgFrame.h"
#include "SStringConvert.h"
#include "SkinServices.h"

namespace LOOM {

namespace {

// Where the run of marker pixels along the border starts and ends: the first set pixel from
// position 1 (the last position when none is), then the first clear one after it.
void FindMarkers(int length, bool (*isSet)(const DWORD*, int, int), const DWORD* pixels, int stride, int& first,
                 int& end) {
    // The corners at 0 and length - 1 are never tested. In a row of 12 with pixels 4 to 7 set,
    // first is 4 and end is 8; with none set both are 11.
    int p = 1;
    while (p <= length - 2 && !isSet(pixels, stride, p)) ++p;
    first = p;
    while (p <= length - 2 && isSet(pixels, stride, p)) ++p;
    end = p;
}

// A marker is a pixel whose top byte, the alpha, is not zero; its colour does not matter.
bool TopRowSet(const DWORD* pixels, int, int x) { return (pixels[x] >> 24) != 0; }
bool LeftColumnSet(const DWORD* pixels, int stride, int y) {
    return (pixels[static_cast<size_t>(y) * stride] >> 24) != 0;
}

}  // namespace

HRESULT SSkinImgFrame2::LoadNinePatch(IBitmap* image) {
    int width = static_cast<int>(image->Width()), height = static_cast<int>(image->Height());
    if (width < 2 || height < 2) return E_INVALIDARG;
    const auto* pixels = static_cast<const DWORD*>(image->GetPixelBits());
    if (!pixels) return E_INVALIDARG;
    int x1, x2, y1, y2;
    FindMarkers(width, TopRowSet, pixels, width, x1, x2);
    FindMarkers(height, LeftColumnSet, pixels, width, y1, y2);
    // The margins refer to the image without its border, hence the extra 1: width 12 with markers
    // 4 to 7 gives left 3 and right 3 of the 10 inner pixels.
    margins_ = RECT{x1 - 1, y1 - 1, width - x2 - 1, height - y2 - 1};

    IRenderFactory* factory = image->GetRenderFactory();
    IBitmap* inner = nullptr;
    if (!factory || !factory->CreateBitmap(&inner) || !inner) return E_OUTOFMEMORY;
    int innerW = width - 2, innerH = height - 2;
    std::vector<DWORD> innerPixels;
    try {
        innerPixels.resize(static_cast<size_t>(innerW) * innerH);
    } catch (const std::bad_alloc&) {
        inner->Release();
        return E_OUTOFMEMORY;
    }
    for (int y = 0; y < innerH; ++y) {
        // Row y of the inside is row y + 1 of the image, starting at its second pixel.
        const DWORD* row = pixels + static_cast<size_t>(y + 1) * width + 1;
        std::copy(row, row + innerW, innerPixels.begin() + static_cast<size_t>(y) * innerW);
    }
    if (FAILED(inner->Create(innerW, innerH, innerPixels.data()))) {
        inner->Release();
        return E_OUTOFMEMORY;
    }
    SetImage(inner);
    // Gives up the reference from CreateBitmap; the skin holds its own since SetImage.
    inner->Release();
    return S_OK;
}

HRESULT SSkinImgFrame2::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                       BOOL loading) {
    // Loading "src" overwrites margins_, so a margin attribute takes effect only when it is
    // applied after it.
    if (wcscasecmp(name, L"src") != 0) return SSkinImgFrame::ApplyAttribute(name, value, loading);
    IBitmap* image = LoadSkinImage(value);
    if (!image) {
        LOOM_LOG(kLogWarning, "LOOM::SSkinImgFrame2::ApplyAttribute", "[SSkinImgFrame2] image \"%s\" not found",
                 static_cast<const char*>(ConvertWideToMultiByte(value, CP_UTF8)));
        return E_FAIL;
    }
    HRESULT hr = LoadNinePatch(image);
    image->Release();
    return hr;
}

}  // namespace LOOM
