/*
 * Owns the GDI handles behind pens, brushes, fonts, bitmaps and regions, and frees them with the
 * objects. Colours carry their alpha in the top byte: it is masked off before a colour reaches GDI
 * and stays in the object for the drawing code to read. Bitmaps are 32-bit DIB sections, so GDI
 * and a plain pointer reach the same pixels. Loading decodes a first frame and copies it into such
 * a section, while scaling draws into a temporary render target and keeps that target's bitmap.
 */
#include "RenderObjects_GDI.h"

#include <cstring>

#include "MulDivRound.h"

namespace LOOM {

HBITMAP CreateDIB32(int width, int height, void** bits) {
    *bits = nullptr;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // The negative height makes the rows run from the top down, so pixel (x, y) lies at index y *
    // width + x.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    // No reference DC: a DIB section takes the screen's format.
    return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Pens.

SPen_GDI::SPen_GDI(IRenderFactory* factory, int style, COLORREF colour, int width)
    : TRenderObjImpl<IPen>(factory), style_(style), width_(width), colour_(colour) {
    // GDI reads the high byte of a COLORREF as a palette selector, hence the mask in both
    // branches: 0x800000FF goes in as 0x0000FF.
    if (style & PS_GEOMETRIC) {
        LOGBRUSH lb{BS_SOLID, colour & 0xFFFFFF, 0};
        pen_ = ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(width), &lb, 0, nullptr);
    } else {
        pen_ = ::CreatePen(style, width, colour & 0xFFFFFF);
    }
}

SPen_GDI::~SPen_GDI() {
    if (pen_) DeleteObject(pen_);
}

// Brushes.

SBrush_GDI::SBrush_GDI(IRenderFactory* factory, COLORREF colour)
    : TRenderObjImpl<IBrush>(factory), brush_(::CreateSolidBrush(colour & 0xFFFFFF)), pattern_(false), colour_(colour) {}

// A pattern has no colour of its own. The 0 stored here would read as alpha 0, so ask IsBitmap()
// before using GetColor().
SBrush_GDI::SBrush_GDI(IRenderFactory* factory, HBITMAP pattern)
    : TRenderObjImpl<IBrush>(factory), brush_(::CreatePatternBrush(pattern)), pattern_(true), colour_(0) {}

SBrush_GDI::~SBrush_GDI() {
    if (brush_) DeleteObject(brush_);
}

// Fonts.

SFont_GDI::SFont_GDI(IRenderFactory* factory, const LOGFONTW* logFont) : TRenderObjImpl<IFont>(factory) {
    logFont_ = *logFont;
    font_ = CreateFontIndirectW(&logFont_);
}

SFont_GDI::~SFont_GDI() {
    if (font_) DeleteObject(font_);
}

// Replaces the handle and the stored description together, so the getters go on describing the
// current font. Without a font or a description nothing changes.
BOOL SFont_GDI::SetLogFont(const LOGFONTW* logFont) {
    if (!font_ || !logFont) return FALSE;
    DeleteObject(font_);
    logFont_ = *logFont;
    font_ = CreateFontIndirectW(&logFont_);
    return TRUE;
}

// Bitmaps.

SBitmap_GDI::~SBitmap_GDI() { DeleteDib(); }

// bits_ points into the section's own memory and dies with the bitmap, so both are cleared
// together. Calling this on an empty bitmap does nothing.
void SBitmap_GDI::DeleteDib() {
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
}

// The frame's size is asked for before the old bitmap is dropped, so a null or unreadable frame
// leaves the current picture in place. A failure after that point does not bring it back.
HRESULT SBitmap_GDI::InitFromFrame(IImgFrame* frame) {
    UINT w = 0, h = 0;
    if (!frame || !frame->GetSize(&w, &h)) return E_INVALIDARG;
    DeleteDib();
    bitmap_ = CreateDIB32(static_cast<int>(w), static_cast<int>(h), &bits_);
    if (!bitmap_) {
        width_ = height_ = 0;
        return E_OUTOFMEMORY;
    }
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    // Rows of 32-bit pixels need no padding: a 10 x 5 frame has a stride of 40 bytes and takes 200
    // in all.
    const UINT stride = w * 4;
    // A frame that cannot hand over its pixels leaves the bitmap blank and says so.
    if (!frame->CopyPixels(nullptr, stride, stride * h, static_cast<BYTE*>(bits_))) return E_FAIL;
    return S_OK;
}

// The old section is deleted first, so pointers from GetPixelBuffer() become invalid and pixels
// must not point into this same bitmap. It must hold width * height * 4 bytes, top row first; null
// gives zeroed pixels.
HRESULT SBitmap_GDI::Create(int width, int height, const void* pixels) {
    DeleteDib();
    bitmap_ = CreateDIB32(width, height, &bits_);
    if (!bitmap_) {
        width_ = height_ = 0;
        return E_OUTOFMEMORY;
    }
    width_ = width;
    height_ = height;
    // The cast comes first so that the whole product is computed as size_t; 30000 x 20000 x 4
    // would overflow an int.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    if (pixels) {
        std::memcpy(bits_, pixels, bytes);
    } else {
        std::memset(bits_, 0, bytes);
    }
    return S_OK;
}

// A decoding that yields no frame is a failure, not an empty success.
HRESULT SBitmap_GDI::LoadFrom(IImgX* image, int frames) {
    if (frames <= 0) return E_FAIL;
    IImgFrame* frame = image->GetFrame(0);
    return frame ? InitFromFrame(frame) : E_FAIL;
}

HRESULT SBitmap_GDI::LoadFromFile(const wchar_t* path) {
    IImgDecoderFactory* decoders = factory_ ? factory_->GetImgDecoderFactory() : nullptr;
    IImgX* image = nullptr;
    if (!path || !decoders || !decoders->CreateImgX(&image) || !image) return E_FAIL;
    HRESULT hr = LoadFrom(image, image->LoadFromFileW(path));
    // LoadFrom has copied the pixels into this bitmap by now, so the decoded image can go.
    image->Release();
    return hr;
}

HRESULT SBitmap_GDI::LoadFromMemory(const BYTE* data, size_t size) {
    IImgDecoderFactory* decoders = factory_ ? factory_->GetImgDecoderFactory() : nullptr;
    IImgX* image = nullptr;
    if (!data || !decoders || !decoders->CreateImgX(&image) || !image) return E_FAIL;
    HRESULT hr = LoadFrom(image, image->LoadFromMemory(const_cast<BYTE*>(data), size));
    image->Release();
    return hr;
}

HRESULT SBitmap_GDI::Clone(IBitmap** out) const {
    *out = nullptr;
    IBitmap* copy = nullptr;
    if (!factory_ || !factory_->CreateBitmap(&copy) || !copy) return E_UNEXPECTED;
    HRESULT hr = copy->Create(width_, height_, bits_);
    if (FAILED(hr)) {
        copy->Release();
        return hr;
    }
    *out = copy;
    return hr;
}

HRESULT SBitmap_GDI::Scale(IBitmap** out, int width, int height, int filterLevel) {
    *out = nullptr;
    if (width == width_ && height == height_) return Clone(out);
    IRenderTarget* target = nullptr;
    if (!factory_ || !factory_->CreateRenderTarget(&target, width, height) || !target) return E_OUTOFMEMORY;
    RECT dest{0, 0, width, height};
    RECT src{0, 0, width_, height_};
    // The low word holds the mode and the high word the filter level: level 2 gives 0x20000 +
    // EM_STRETCH.
    HRESULT hr = target->DrawBitmapEx(&dest, this, &src, static_cast<UINT>(filterLevel) * 0x10000 + EM_STRETCH, 255);
    if (SUCCEEDED(hr)) {
        auto* result = static_cast<IBitmap*>(target->GetCurrentObject(OT_BITMAP));
        if (result) {
            // The bitmap belongs to the target, which is released below; the caller's reference
            // has to be added before that.
            result->AddRef();
            *out = result;
        }
    }
    target->Release();
    return hr;
}

// The sides are rounded separately: 15 x 9 at 50 percent gives 8 x 5.
HRESULT SBitmap_GDI::ScaleByPercent(IBitmap** out, int percent, int filterLevel) {
    return Scale(out, MulDivRound(width_, percent, 100), MulDivRound(height_, percent, 100), filterLevel);
}

HRESULT SBitmap_GDI::Save(const wchar_t* path, const GUID* format) {
    IImgDecoderFactory* decoders = factory_ ? factory_->GetImgDecoderFactory() : nullptr;
    if (!decoders) return E_FAIL;
    return decoders->SaveImage(this, path, format);
}

// Regions.

SRegion_GDI::SRegion_GDI(IRenderFactory* factory)
    : TRenderObjImpl<IRegion>(factory), region_(CreateRectRgn(0, 0, 0, 0)) {}

SRegion_GDI::~SRegion_GDI() {
    if (region_) DeleteObject(region_);
}

// RGN_DIFF depends on the order: the region 0..10 less the shape 5..15 must leave 0..5, not
// 10..15. The other modes take the shape first, because RGN_COPY copies its first source and so
// replaces the region.
void SRegion_GDI::Combine(HRGN shape, int mode) {
    if (mode == RGN_DIFF) {
        ::CombineRgn(region_, region_, shape, RGN_DIFF);
    } else {
        ::CombineRgn(region_, shape, region_, mode);
    }
}

void SRegion_GDI::CombineRect(const RECT* rect, int mode) {
    HRGN shape = CreateRectRgnIndirect(rect);
    Combine(shape, mode);
    DeleteObject(shape);
}

// A region of another implementation has no handle to combine, so it is ignored.
void SRegion_GDI::CombineRgn(const IRegion* other, int mode) {
    const auto* o = dynamic_cast<const SRegion_GDI*>(other);
    if (o) Combine(o->region_, mode);
}

void SRegion_GDI::CombineRoundRect(const RECT* rect, POINT corner, int mode) {
    HRGN shape = CreateRoundRectRgn(rect->left, rect->top, rect->right, rect->bottom, corner.x, corner.y);
    Combine(shape, mode);
    DeleteObject(shape);
}

void SRegion_GDI::CombineEllipse(const RECT* rect, int mode) {
    HRGN shape = CreateEllipticRgnIndirect(rect);
    Combine(shape, mode);
    DeleteObject(shape);
}

BOOL SRegion_GDI::PtInRegion(POINT pt) const { return ::PtInRegion(region_, pt.x, pt.y); }

BOOL SRegion_GDI::RectInRegion(const RECT* rect) const { return ::RectInRegion(region_, rect); }

int SRegion_GDI::GetRgnBox(RECT* rect) const { return ::GetRgnBox(region_, rect); }

BOOL SRegion_GDI::IsEmpty() const {
    RECT box{};
    ::GetRgnBox(region_, &box);
    return box.left == box.right || box.top == box.bottom;
}

void SRegion_GDI::Offset(POINT delta) { OffsetRgn(region_, delta.x, delta.y); }

// Empties the region in place, so a handle obtained from GetRegion() stays valid.
void SRegion_GDI::Clear() { SetRectRgn(region_, 0, 0, 0, 0); }

void SRegion_GDI::CopyFromHRgn(HRGN region) { ::CombineRgn(region_, region, nullptr, RGN_COPY); }

}  // namespace LOOM
