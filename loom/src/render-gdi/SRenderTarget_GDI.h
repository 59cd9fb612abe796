// The GDI render factory and render target.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "DcAlphaLayer.h"
#include "IImgDecoder.h"
#include "IRender.h"
#include "RenderObjects_GDI.h"
#include "SObjectImpl.h"
#include "SRefPtr.h"

namespace LOOM {

// A target holds its factory by counted reference, so a factory can outlive its creator's use of
// it and must be given up by releasing it, not by deleting it.
class SRenderFactory_GDI : public TObjRefImpl<IRenderFactory> {
public:
    SRenderFactory_GDI() = default;
    ~SRenderFactory_GDI() override;

    // Hands out the stored pointer without adding a reference, so a caller that keeps it must take
    // its own. The result is null until a factory has been set.
    IImgDecoderFactory* GetImgDecoderFactory() override { return decoders_; }
    void SetImgDecoderFactory(IImgDecoderFactory* factory) override;
    BOOL CreateRenderTarget(IRenderTarget** out, int width, int height) override;
    BOOL CreateFont(IFont** out, const LOGFONTW* logFont) override;
    BOOL CreateBitmap(IBitmap** out) override;
    BOOL CreateRegion(IRegion** out) override;

private:
    IImgDecoderFactory* decoders_ = nullptr;
};

// Draws through a device context into a bitmap, with some paths writing the bitmap's pixels
// directly. The target keeps its own record of what the DC holds: bitmap, pen, brush, font and
// viewport origin. Code that changes one side must change the other, or the direct paths and the
// getters would disagree with what GDI draws.
class SRenderTarget_GDI : public TObjRefImpl<IRenderTarget>, public SObjectImpl<IObject> {
public:
    // A constructor has no result to report failure with, so the creator checks IsValid() before
    // handing the target out. That test needs the DC, the four default objects and pixels of the
    // asked size.
    SRenderTarget_GDI(IRenderFactory* factory, int width, int height);
    ~SRenderTarget_GDI() override;
    // False when the target's default objects could not be made.
    bool IsValid() const { return dc_ && defaultPen_ && defaultBrush_ && defaultFont_ && defaultBitmap_ && sized_; }

    HRESULT CreateCompatibleRenderTarget(SIZE size, IRenderTarget** out) override;
    // On success the caller owns one reference to the new pen. Creating it does not select it:
    // MakePen passes it on to RenderSelection, which selects it and releases it at the end of the
    // scope.
    HRESULT CreatePen(int style, COLORREF colour, int width, IPen** out) override;
    HRESULT CreateSolidBrush(COLORREF colour, IBrush** out) override;
    HRESULT CreatePatternBrush(IBitmap* bitmap, IBrush** out) override;
    HRESULT CreateRegion(IRegion** out) override;
    HRESULT Resize(SIZE size) override;

    HRESULT OffsetViewportOrg(int dx, int dy, POINT* old) override;
    HRESULT GetViewportOrg(POINT* pt) override;
    HRESULT SetViewportOrg(POINT pt) override;

    HRESULT PushClipRect(const RECT* rect, UINT mode) override;
    HRESULT PushClipRegion(IRegion* region, UINT mode) override;
    HRESULT PopClip() override;
    HRESULT ExcludeClipRect(const RECT* rect) override;
    HRESULT IntersectClipRect(const RECT* rect) override;
    // The number stored here is the one to pass to RestoreClip, which can therefore go back over
    // several nested changes at once, while PopClip takes no argument.
    HRESULT SaveClip(int* number) override;
    HRESULT RestoreClip(int number) override;
    HRESULT GetClipRegion(IRegion** out) override;
    HRESULT GetClipBox(RECT* rect) override;

    // The rectangle is not const, so it may come back changed, as Win32's DrawText does with
    // DT_CALCRECT.
    HRESULT DrawText(const wchar_t* text, int length, RECT* rect, UINT format) override;
    HRESULT MeasureText(const wchar_t* text, int length, SIZE* size) override;
    HRESULT TextOut(int x, int y, const wchar_t* text, int length) override;

    // Shape calls without a colour parameter depend on the pen or brush selected beforehand; the
    // FillSolid variants are given their colour and need no selection.
    HRESULT DrawRectangle(const RECT* rect) override;
    HRESULT FillRectangle(const RECT* rect) override;
    HRESULT FillSolidRect(const RECT* rect, COLORREF colour) override;
    HRESULT DrawRoundRect(const RECT* rect, POINT corner) override;
    HRESULT FillRoundRect(const RECT* rect, POINT corner) override;
    HRESULT FillSolidRoundRect(const RECT* rect, POINT corner, COLORREF colour) override;
    HRESULT ClearRect(const RECT* rect, COLORREF colour) override;
    HRESULT InvertRect(const RECT* rect) override;
    HRESULT DrawEllipse(const RECT* rect) override;
    HRESULT FillEllipse(const RECT* rect) override;
    HRESULT FillSolidEllipse(const RECT* rect, COLORREF colour) override;
    HRESULT DrawArc(const RECT* rect, float startAngle, float sweepAngle, BOOL useCenter) override;
    HRESULT FillArc(const RECT* rect, float startAngle, float sweepAngle) override;
    HRESULT DrawLines(const POINT* points, size_t count) override;
    HRESULT GradientFill(const RECT* rect, BOOL vertical, COLORREF begin, COLORREF end, BYTE alpha) override;
    // Takes the same set of values as an SGradient record, but the radius is a plain int here and
    // a layout length there, so it has to be resolved first.
    HRESULT GradientFill2(const RECT* rect, int kind, COLORREF start, COLORREF centre, COLORREF end, float angle,
                          float centreX, float centreY, int radius, BYTE alpha) override;

    HRESULT DrawIconEx(int x, int y, HICON icon, int width, int height, UINT flags) override;
    HRESULT DrawBitmap(const RECT* dest, IBitmap* bitmap, int xSrc, int ySrc, BYTE alpha) override;
    HRESULT DrawBitmapEx(const RECT* dest, IBitmap* bitmap, const RECT* src, UINT expandMode, BYTE alpha) override;
    HRESULT DrawBitmapNinePart(const RECT* dest, IBitmap* bitmap, const RECT* src, const RECT* margins,
                               UINT expandMode, BYTE alpha) override;
    // Only a source origin is given, so the copied area has the size of dest; AlphaBlend takes a
    // whole source rectangle and can therefore express scaling.
    HRESULT BitBlt(const RECT* dest, IRenderTarget* source, int xSrc, int ySrc, DWORD rop) override;
    HRESULT AlphaBlend(const RECT* dest, IRenderTarget* source, const RECT* src, BYTE alpha) override;

    IRenderObj* GetCurrentObject(int kind) override;
    HRESULT SelectDefaultObject(int kind, IRenderObj** previous) override;
    // The object that was selected comes back through previous with a reference the caller must
    // release. Previous may be null when the caller has no use for it, as when RenderSelection
    // restores the old object.
    HRESULT SelectObject(IRenderObj* object, IRenderObj** previous) override;
    COLORREF GetTextColor() override { return textColour_; }
    COLORREF SetTextColor(COLORREF colour) override;

    // Pair each call with ReleaseDC, which receives the handle but not the flags.
    HDC GetDC(UINT flags) override;
    void ReleaseDC(HDC dc) override;
    HRESULT SetTransform(const XFORM* transform, XFORM* previous) override;
    HRESULT GetTransform(XFORM* transform) const override;

    COLORREF GetPixel(int x, int y) override;
    COLORREF SetPixel(int x, int y, COLORREF pixel) override;

private:
    BYTE PenAlpha() const;
    BYTE BrushAlpha() const;
    // SaveDC that also remembers the recorded viewport origin, and its RestoreDC.
    int SaveState();
    // Takes a level returned by SaveState. RestoreDC also drops the levels above it: with three
    // saves outstanding, restoring level 2 uses the origin at index 1 and discards level 3 too.
    bool RestoreState(int level);
    // A pixel has blue in its low byte and a COLORREF has red there, so values moving between the
    // two need those channels swapped.
    DWORD* PixelAt(int x, int y);
    // Runs span on every row piece of the rectangle inside the clip, on the bitmap's pixels;
    // false when they cannot be written directly (no pixels, a transform, an unreadable clip).
    bool ForEachClippedSpan(const RECT& rect, const std::function<void(uint32_t*, LONG, LONG)>& span);
    bool FillSolidDirect(const RECT& rect, COLORREF colour);
    // The rectangle is passed by value, so changes made while laying out the text do not reach the
    // caller.
    bool DrawTextDirect(const wchar_t* text, int length, RECT rect, UINT format);
    // Whether the bitmap's pixels can be written at device = logical + origin.
    bool DirectPixels() const;
    RECT DeviceRect(const RECT& rect) const;

    HDC dc_ = nullptr;
    // Opaque black. The top byte is alpha, which GDI's own text colour does not have.
    COLORREF textColour_ = 0xFF000000;
    // The objects now in use. The counted references keep them alive while selected, since GDI
    // objects must not be deleted while a DC holds them.
    SRefPtr<SBitmap_GDI> bitmap_;
    SRefPtr<SPen_GDI> pen_;
    SRefPtr<SBrush_GDI> brush_;
    SRefPtr<SFont_GDI> font_;
    // With an origin of (10, 20), the logical point (5, 5) lands on device pixel (15, 25).
    POINT origin_{0, 0};
    // Held apart from the current objects so that the defaults survive while others are selected
    // and can be selected again.
    SRefPtr<SBitmap_GDI> defaultBitmap_;
    SRefPtr<SPen_GDI> defaultPen_;
    SRefPtr<SBrush_GDI> defaultBrush_;
    SRefPtr<SFont_GDI> defaultFont_;
    SRefPtr<IRenderFactory> factory_;
    UINT dcFlags_ = 0;
    // False when pixels of the asked size could not be made.
    bool sized_ = false;
    // The recorded origin at each DC save level (level n at index n - 1), so that restoring
    // the DC's state restores the origin the target reports as well.
    std::vector<POINT> savedOrigins_;
    // Declared last, so it is destroyed before the other members, though still after the
    // destructor's body has run.
    LayerCache layers_;
};

}  // namespace LOOM
