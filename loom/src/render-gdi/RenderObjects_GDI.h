// The GDI render objects: each wraps one GDI object.
#pragma once

#include <windows.h>

#include "IImgDecoder.h"
#include "IRender.h"
#include "SObjectImpl.h"

namespace LOOM {

// Reference counting, the SObjectImpl defaults and the factory pointer of every render object.
template <class T>
class TRenderObjImpl : public TObjRefImpl<SObjectImpl<T>> {
public:
    explicit TRenderObjImpl(IRenderFactory* factory) : factory_(factory) {}
    IRenderFactory* GetRenderFactory() const override { return factory_; }

protected:
    // Held without a reference: an object does not keep its factory alive, so the factory must
    // outlive the calls that use it, such as cloning or scaling a bitmap.
    IRenderFactory* factory_;
};

// Keeps the width and the full colour beside the handle, because the drawing code needs them to
// size its layers and to find the alpha, which an HPEN does not carry.
class SPen_GDI : public TRenderObjImpl<IPen> {
    LOOM_CLASS_NAME(SPen_GDI, TRenderObjImpl<IPen>, L"pen", kObjectKindNone)
public:
    SPen_GDI(IRenderFactory* factory, int style, COLORREF colour, int width);
    ~SPen_GDI() override;
    int GetRenderObjKind() const override { return OT_PEN; }

    int GetStyle() const { return style_; }
    int GetWidth() const { return width_; }
    COLORREF GetColor() const { return colour_; }
    HPEN GetPen() const { return pen_; }

private:
    int style_;
    int width_;
    COLORREF colour_;
    HPEN pen_;
};

// Holds either a solid colour or a bitmap pattern, fixed by the constructor used. The alpha in
// colour_ has a meaning for the solid kind alone.
class SBrush_GDI : public TRenderObjImpl<IBrush> {
    LOOM_CLASS_NAME(SBrush_GDI, TRenderObjImpl<IBrush>, L"brush", kObjectKindNone)
public:
    SBrush_GDI(IRenderFactory* factory, COLORREF colour);
    SBrush_GDI(IRenderFactory* factory, HBITMAP pattern);
    ~SBrush_GDI() override;
    int GetRenderObjKind() const override { return OT_BRUSH; }

    bool IsBitmap() const { return pattern_; }
    COLORREF GetColor() const { return colour_; }
    HBRUSH GetBrush() const { return brush_; }

private:
    HBRUSH brush_;
    bool pattern_;
    COLORREF colour_;
};

// Answers its queries from the stored LOGFONTW, without asking GDI, so they report what was
// requested and not the face GDI finally matched.
class SFont_GDI : public TRenderObjImpl<IFont> {
    LOOM_CLASS_NAME(SFont_GDI, TRenderObjImpl<IFont>, L"font", kObjectKindNone)
public:
    SFont_GDI(IRenderFactory* factory, const LOGFONTW* logFont);
    ~SFont_GDI() override;
    int GetRenderObjKind() const override { return OT_FONT; }

    const LOGFONTW* GetLogFont() const override { return &logFont_; }
    const wchar_t* GetFaceName() const override { return logFont_.lfFaceName; }
    // Returned with its sign: GDI takes a positive height as the cell height and a negative one as
    // the character height.
    int GetHeight() const override { return logFont_.lfHeight; }
    // True for a weight of exactly FW_BOLD (700); a font of weight 800 answers FALSE.
    BOOL IsBold() const override { return logFont_.lfWeight == FW_BOLD; }
    BOOL IsUnderline() const override { return logFont_.lfUnderline; }
    BOOL IsItalic() const override { return logFont_.lfItalic; }
    BOOL IsStrikeOut() const override { return logFont_.lfStrikeOut; }
    BOOL SetLogFont(const LOGFONTW* logFont) override;

    HFONT GetFont() const { return font_; }

private:
    LOGFONTW logFont_;
    HFONT font_;
};

// Starts empty and gets its pixels from Create or one of the loading methods. The handle is
// replaced on each of these, so a DC that has the bitmap selected must let go of it first, as the
// render target's Resize does.
class SBitmap_GDI : public TRenderObjImpl<IBitmap> {
    LOOM_CLASS_NAME(SBitmap_GDI, TRenderObjImpl<IBitmap>, L"bitmap", kObjectKindNone)
public:
    explicit SBitmap_GDI(IRenderFactory* factory) : TRenderObjImpl<IBitmap>(factory) {}
    ~SBitmap_GDI() override;
    int GetRenderObjKind() const override { return OT_BITMAP; }

    HRESULT InitFromFrame(IImgFrame* frame) override;
    HRESULT Create(int width, int height, const void* pixels) override;
    HRESULT LoadFromFile(const wchar_t* path) override;
    HRESULT LoadFromMemory(const BYTE* data, size_t size) override;
    UINT Width() const override { return static_cast<UINT>(width_); }
    UINT Height() const override { return static_cast<UINT>(height_); }
    SIZE Size() const override { return SIZE{width_, height_}; }
    // Points straight at the section's memory, so there is nothing to write back on release. GDI
    // may still have drawing batched: call GdiFlush before reading pixels that GDI has drawn. The
    // pointer lasts until the next Create or load.
    void* GetPixelBuffer() override { return bits_; }
    void ReleasePixelBuffer(void*) override {}
    const void* GetPixelBits() const override { return bits_; }
    HRESULT Clone(IBitmap** out) const override;
    HRESULT Scale(IBitmap** out, int width, int height, int filterLevel) override;
    HRESULT ScaleByPercent(IBitmap** out, int percent, int filterLevel) override;
    HRESULT Save(const wchar_t* path, const GUID* format) override;

    // Null until pixels have been created; callers check this before selecting or drawing the
    // bitmap.
    HBITMAP GetBitmap() const { return bitmap_; }

private:
    HRESULT LoadFrom(IImgX* image, int frames);
    void DeleteDib();

    // The four fields change together: after a failed creation the sizes are 0 and both pointers
    // null.
    int width_ = 0;
    int height_ = 0;
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
};

// Wraps one HRGN that is made empty in the constructor and then changed in place, so the handle
// stays the same for the object's life. The modes are GDI's RGN_ values.
class SRegion_GDI : public TRenderObjImpl<IRegion> {
    LOOM_CLASS_NAME(SRegion_GDI, TRenderObjImpl<IRegion>, L"region", kObjectKindNone)
public:
    explicit SRegion_GDI(IRenderFactory* factory);
    ~SRegion_GDI() override;
    int GetRenderObjKind() const override { return OT_REGION; }

    void CombineRect(const RECT* rect, int mode) override;
    void CombineRgn(const IRegion* other, int mode) override;
    void CombineRoundRect(const RECT* rect, POINT corner, int mode) override;
    void CombineEllipse(const RECT* rect, int mode) override;
    BOOL PtInRegion(POINT pt) const override;
    BOOL RectInRegion(const RECT* rect) const override;
    int GetRgnBox(RECT* rect) const override;
    BOOL IsEmpty() const override;
    void Offset(POINT delta) override;
    void Clear() override;
    void CopyFromHRgn(HRGN region) override;

    HRGN GetRegion() const { return region_; }

private:
    // Leaves the shape to its caller, which deletes it afterwards.
    void Combine(HRGN shape, int mode);
    HRGN region_;
};

// A 32-bit top-down DIB section made against the screen; null when it cannot be made.
HBITMAP CreateDIB32(int width, int height, void** bits);

}  // namespace LOOM
