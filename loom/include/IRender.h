// The framework's drawing interfaces: the render factory, render targets and the render
// objects they draw with (pens, brushes, bitmaps, fonts, regions).
//
// Colour values are COLORREF layouts with alpha on top: red in bits 0-7, green 8-15, blue
// 16-23, alpha 24-31 (255 opaque). Bitmap pixels are blue, green, red, alpha in memory order,
// rows top to bottom, colour premultiplied by alpha.
#pragma once

#include <windows.h>

#include "IObjRef.h"
#include "IObject.h"

namespace LOOM {

struct IImgDecoderFactory;
struct IImgFrame;
struct IRenderFactory;

// These numbers overlap with ObjectKind in IObject.h, and both travel as plain int: 2 is OT_BRUSH
// here but kObjectKindSkin there. Compare OT_ values only with GetRenderObjKind, not with
// GetObjectKind.
enum RenderObjKind {
    OT_NULL = 0,
    OT_PEN = 1,
    OT_BRUSH = 2,
    OT_BITMAP = 3,
    OT_FONT = 4,
    OT_REGION = 5,
};

// Expand modes of DrawBitmapEx: the low 16 bits choose, the high 16 bits carry a filter level.
enum ExpandMode {
    // A full mode is the choice plus the level shifted up by 16: EM_TILE with level 2 is
    // 0x00020002, where the low word gives 2 (tile) and the high word 2. Mask with 0xFFFF before
    // comparing, or any nonzero level hides the choice.
    EM_NULL = 0,
    EM_STRETCH = 1,
    EM_TILE = 2,
};

// IObject and IObjRef are separate bases, so their pointers into one object differ in address.
// Convert with static_cast or implicitly; a trip through void* must come back as the same type it
// left as.
struct IRenderObj : public IObject, public IObjRef {
    virtual int GetRenderObjKind() const = 0;
    // The factory that made the object (no reference added).
    virtual IRenderFactory* GetRenderFactory() const = 0;
};

// Pens and brushes add no calls of their own; style, colour and width are given when a render
// target creates them.
struct IPen : public IRenderObj {};
struct IBrush : public IRenderObj {};

struct IFont : public IRenderObj {
    virtual const LOGFONTW* GetLogFont() const = 0;
    virtual const wchar_t* GetFaceName() const = 0;
    virtual int GetHeight() const = 0;
    virtual BOOL IsBold() const = 0;
    virtual BOOL IsUnderline() const = 0;
    virtual BOOL IsItalic() const = 0;
    virtual BOOL IsStrikeOut() const = 0;
    virtual BOOL SetLogFont(const LOGFONTW* logFont) = 0;
};

struct IBitmap : public IRenderObj {
    // The factory's CreateBitmap takes no size or pixels, so one of these four calls has to give
    // the bitmap its content.
    virtual HRESULT InitFromFrame(IImgFrame* frame) = 0;
    virtual HRESULT Create(int width, int height, const void* pixels) = 0;
    virtual HRESULT LoadFromFile(const wchar_t* path) = 0;
    virtual HRESULT LoadFromMemory(const BYTE* data, size_t size) = 0;
    virtual UINT Width() const = 0;
    virtual UINT Height() const = 0;
    virtual SIZE Size() const = 0;
    // Pair each call with ReleasePixelBuffer, passing back the pointer received. Code that only
    // reads can use GetPixelBits, which works on a const bitmap.
    virtual void* GetPixelBuffer() = 0;
    virtual void ReleasePixelBuffer(void* pixels) = 0;
    virtual const void* GetPixelBits() const = 0;
    virtual HRESULT Clone(IBitmap** out) const = 0;
    // The filter level is a parameter of its own here, not packed into the high word as in
    // DrawBitmapEx.
    virtual HRESULT Scale(IBitmap** out, int width, int height, int filterLevel) = 0;
    virtual HRESULT ScaleByPercent(IBitmap** out, int percent, int filterLevel) = 0;
    virtual HRESULT Save(const wchar_t* path, const GUID* format) = 0;
};

struct IRegion : public IRenderObj {
    virtual void CombineRect(const RECT* rect, int mode) = 0;
    virtual void CombineRgn(const IRegion* other, int mode) = 0;
    virtual void CombineRoundRect(const RECT* rect, POINT corner, int mode) = 0;
    virtual void CombineEllipse(const RECT* rect, int mode) = 0;
    virtual BOOL PtInRegion(POINT pt) const = 0;
    virtual BOOL RectInRegion(const RECT* rect) const = 0;
    // Returns GDI's region type.
    virtual int GetRgnBox(RECT* rect) const = 0;
    // Ask this rather than testing GetRgnBox for zero: GDI's type for an empty region is
    // NULLREGION, which is 1.
    virtual BOOL IsEmpty() const = 0;
    virtual void Offset(POINT delta) = 0;
    virtual void Clear() = 0;
    virtual void CopyFromHRgn(HRGN region) = 0;
};

// Many members share names with Win32 functions. Inside an implementing class the member is found
// first, so the system call needs its scope operator, as in ::BitBlt. Default arguments follow the
// static type of the pointer, so an override that declares them should repeat the same values.
struct IRenderTarget : public IObjRef {
    virtual HRESULT CreateCompatibleRenderTarget(SIZE size, IRenderTarget** out) = 0;
    virtual HRESULT CreatePen(int style, COLORREF colour, int width, IPen** out) = 0;
    virtual HRESULT CreateSolidBrush(COLORREF colour, IBrush** out) = 0;
    virtual HRESULT CreatePatternBrush(IBitmap* bitmap, IBrush** out) = 0;
    virtual HRESULT CreateRegion(IRegion** out) = 0;
    virtual HRESULT Resize(SIZE size) = 0;

    virtual HRESULT OffsetViewportOrg(int dx, int dy, POINT* old = nullptr) = 0;
    virtual HRESULT GetViewportOrg(POINT* pt) = 0;
    virtual HRESULT SetViewportOrg(POINT pt) = 0;

    // The default RGN_AND asks for the intersection with the current clip, so nested pushes can
    // only narrow it. Balance each push with one PopClip.
    virtual HRESULT PushClipRect(const RECT* rect, UINT mode = RGN_AND) = 0;
    virtual HRESULT PushClipRegion(IRegion* region, UINT mode = RGN_AND) = 0;
    virtual HRESULT PopClip() = 0;
    virtual HRESULT ExcludeClipRect(const RECT* rect) = 0;
    virtual HRESULT IntersectClipRect(const RECT* rect) = 0;
    virtual HRESULT SaveClip(int* number) = 0;
    // In GDI's RestoreDC, -1 means the most recently saved state.
    virtual HRESULT RestoreClip(int number = -1) = 0;
    virtual HRESULT GetClipRegion(IRegion** out) = 0;
    virtual HRESULT GetClipBox(RECT* rect) = 0;

    // The rectangle is not const, so the call may change it, as GDI does under DT_CALCRECT; pass a
    // copy if the original is still needed.
    virtual HRESULT DrawText(const wchar_t* text, int length, RECT* rect, UINT format) = 0;
    virtual HRESULT MeasureText(const wchar_t* text, int length, SIZE* size) = 0;
    virtual HRESULT TextOut(int x, int y, const wchar_t* text, int length) = 0;

    // Calls without a colour parameter depend on the selected pen or brush; the FillSolid calls
    // bring their own colour. RGB() leaves alpha 0, so opaque red must be written 0xFF0000FF.
    virtual HRESULT DrawRectangle(const RECT* rect) = 0;
    virtual HRESULT FillRectangle(const RECT* rect) = 0;
    virtual HRESULT FillSolidRect(const RECT* rect, COLORREF colour) = 0;
    virtual HRESULT DrawRoundRect(const RECT* rect, POINT corner) = 0;
    virtual HRESULT FillRoundRect(const RECT* rect, POINT corner) = 0;
    virtual HRESULT FillSolidRoundRect(const RECT* rect, POINT corner, COLORREF colour) = 0;
    virtual HRESULT ClearRect(const RECT* rect, COLORREF colour) = 0;
    virtual HRESULT InvertRect(const RECT* rect) = 0;
    virtual HRESULT DrawEllipse(const RECT* rect) = 0;
    virtual HRESULT FillEllipse(const RECT* rect) = 0;
    virtual HRESULT FillSolidEllipse(const RECT* rect, COLORREF colour) = 0;
    virtual HRESULT DrawArc(const RECT* rect, float startAngle, float sweepAngle, BOOL useCenter) = 0;
    virtual HRESULT FillArc(const RECT* rect, float startAngle, float sweepAngle) = 0;
    virtual HRESULT DrawLines(const POINT* points, size_t count) = 0;
    virtual HRESULT GradientFill(const RECT* rect, BOOL vertical, COLORREF begin, COLORREF end, BYTE alpha = 255) = 0;
    // The shape skin's gradient: kind 0 linear, 1 radial, 2 sweep.
    virtual HRESULT GradientFill2(const RECT* rect, int kind, COLORREF start, COLORREF centre, COLORREF end,
                                  float angle, float centreX, float centreY, int radius, BYTE alpha) = 0;

    virtual HRESULT DrawIconEx(int x, int y, HICON icon, int width, int height, UINT flags) = 0;
    // Only a source origin is given, so scaling or tiling a chosen source area needs DrawBitmapEx.
    virtual HRESULT DrawBitmap(const RECT* dest, IBitmap* bitmap, int xSrc, int ySrc, BYTE alpha = 255) = 0;
    virtual HRESULT DrawBitmapEx(const RECT* dest, IBitmap* bitmap, const RECT* src, UINT expandMode,
                                 BYTE alpha = 255) = 0;
    virtual HRESULT DrawBitmapNinePart(const RECT* dest, IBitmap* bitmap, const RECT* src, const RECT* margins,
                                       UINT expandMode, BYTE alpha = 255) = 0;
    virtual HRESULT BitBlt(const RECT* dest, IRenderTarget* source, int xSrc, int ySrc, DWORD rop = SRCCOPY) = 0;
    virtual HRESULT AlphaBlend(const RECT* dest, IRenderTarget* source, const RECT* src, BYTE alpha) = 0;

    virtual IRenderObj* GetCurrentObject(int kind) = 0;
    virtual HRESULT SelectDefaultObject(int kind, IRenderObj** previous = nullptr) = 0;
    // No kind is passed, so only the object can tell which slot it fills. A null object could not,
    // which is why SelectDefaultObject takes the kind instead.
    virtual HRESULT SelectObject(IRenderObj* object, IRenderObj** previous = nullptr) = 0;
    virtual COLORREF GetTextColor() = 0;
    virtual COLORREF SetTextColor(COLORREF colour) = 0;

    virtual HDC GetDC(UINT flags = 0) = 0;
    virtual void ReleaseDC(HDC dc) = 0;
    virtual HRESULT SetTransform(const XFORM* transform, XFORM* previous = nullptr) = 0;
    virtual HRESULT GetTransform(XFORM* transform) const = 0;

    // Stored pixels (blue in bits 0-7 ... alpha 24-31); 0xFFFFFF outside the bitmap.
    virtual COLORREF GetPixel(int x, int y) = 0;
    // The pixel is in stored order, not the colour order of the drawing calls: opaque red is
    // 0xFFFF0000 here and 0xFF0000FF there. Colour must already be premultiplied, so red at alpha
    // 128 is 0x80800000.
    virtual COLORREF SetPixel(int x, int y, COLORREF pixel) = 0;

    virtual ~IRenderTarget() = default;
};

// Results here are BOOL, where nonzero is success, while targets and bitmaps return HRESULT, where
// S_OK is 0. Test those with SUCCEEDED or FAILED.
struct IRenderFactory : public IObjRef {
    // No reference added.
    virtual IImgDecoderFactory* GetImgDecoderFactory() = 0;
    virtual void SetImgDecoderFactory(IImgDecoderFactory* factory) = 0;
    // Each stores a new object with one reference for the caller; FALSE (and null) when the
    // object cannot be made.
    virtual BOOL CreateRenderTarget(IRenderTarget** out, int width, int height) = 0;
    virtual BOOL CreateFont(IFont** out, const LOGFONTW* logFont) = 0;
    virtual BOOL CreateBitmap(IBitmap** out) = 0;
    virtual BOOL CreateRegion(IRegion** out) = 0;
    virtual ~IRenderFactory() = default;
};

// Drawing starts from this factory: it makes targets, fonts, bitmaps and regions, and a target in
// turn makes pens and brushes.
BOOL CreateRenderFactoryGdi(IRenderFactory** out);

}  // namespace LOOM
