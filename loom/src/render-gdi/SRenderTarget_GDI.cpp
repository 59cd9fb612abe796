/*
 * Draws shapes, text and bitmaps into a 32-bit bitmap through a memory DC, while looking after the
 * alpha that plain GDI drawing does not keep. Simple fills and opaque text write the pixels
 * directly when the world transform is the identity; much of the rest goes through a DcAlphaLayer
 * given the colour's alpha, or has the alpha saved and restored around the GDI call. The
 * constructor selects default objects, which later selections replace. The viewport origin is kept
 * both in the DC and in origin_, and saving or restoring state must move the two together.
 */
#include "SRenderTarget_GDI.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <new>

#include "DcAlphaLayer.h"
#include "DrawingUtils.h"
#include "SRefPtr.h"

namespace LOOM {

namespace {

constexpr float kPi = 3.1415925f;

// Colours are COLORREFs with the alpha in the top byte: 0x80FF0000 is blue at alpha 128.
inline BYTE AlphaOf(COLORREF colour) { return static_cast<BYTE>(colour >> 24); }
inline COLORREF RgbOf(COLORREF colour) { return colour & 0xFFFFFF; }

// A negative amount shrinks the rectangle, as DrawRectangle uses it.
RECT Grown(const RECT& r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Selects an object into a DC for one scope.
class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~ScopedSelect() {
        if (old_) ::SelectObject(dc_, old_);
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Declare it before the ScopedSelect that selects it: locals are destroyed in reverse order, so
// the brush has left the DC by the time it is deleted.
class ScopedBrush {
public:
    explicit ScopedBrush(COLORREF colour) : brush_(::CreateSolidBrush(RgbOf(colour))) {}
    ~ScopedBrush() { DeleteObject(brush_); }
    HBRUSH get() const { return brush_; }

private:
    HBRUSH brush_;
};

// Null for a null pointer or for a target of another implementation; callers turn that into
// E_INVALIDARG.
SRenderTarget_GDI* AsGdi(IRenderTarget* target) { return dynamic_cast<SRenderTarget_GDI*>(target); }

}  // namespace

// The factory.

BOOL CreateRenderFactoryGdi(IRenderFactory** out) {
    return CreateRefInto<SRenderFactory_GDI>(out);
}

SRenderFactory_GDI::~SRenderFactory_GDI() {
    if (decoders_) decoders_->Release();
}

// The new factory gets its reference before the old one loses its own, so setting the same factory
// again cannot destroy it in between. Null clears it.
void SRenderFactory_GDI::SetImgDecoderFactory(IImgDecoderFactory* factory) {
    if (factory) factory->AddRef();
    if (decoders_) decoders_->Release();
    decoders_ = factory;
}

// A target that was built but is not valid is dropped by the smart pointer, and the caller gets
// null and FALSE. On success Detach hands the reference to the caller.
BOOL SRenderFactory_GDI::CreateRenderTarget(IRenderTarget** out, int width, int height) {
    SRefPtr<SRenderTarget_GDI> target;
    if (!CreateRefInto<SRenderTarget_GDI>(target.Receive(), this, width, height) || !target->IsValid()) {
        *out = nullptr;
        return FALSE;
    }
    *out = target.Detach();
    return TRUE;
}

BOOL SRenderFactory_GDI::CreateFont(IFont** out, const LOGFONTW* logFont) {
    if (logFont) return CreateRefInto<SFont_GDI>(out, this, logFont);
    *out = nullptr;
    return FALSE;
}

BOOL SRenderFactory_GDI::CreateBitmap(IBitmap** out) {
    return CreateRefInto<SBitmap_GDI>(out, this);
}

BOOL SRenderFactory_GDI::CreateRegion(IRegion** out) {
    return CreateRefInto<SRegion_GDI>(out, this);
}

// The target: construction and objects.

SRenderTarget_GDI::SRenderTarget_GDI(IRenderFactory* factory, int width, int height) : factory_(factory) {
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) return;
    SetBkMode(dc_, TRANSPARENT);
    // World transforms need the advanced graphics mode; SetTransform would fail without it.
    SetGraphicsMode(dc_, GM_ADVANCED);

    // The defaults are held apart from the current objects, so that SelectDefaultObject can return
    // to them after others have been selected.
    IPen* pen = nullptr;
    CreatePen(PS_SOLID, 0xFF000000, 1, &pen);
    defaultPen_.Attach(static_cast<SPen_GDI*>(pen));
    SelectObject(defaultPen_, nullptr);

    IBrush* brush = nullptr;
    CreateSolidBrush(0xFF000000, &brush);
    defaultBrush_.Attach(static_cast<SBrush_GDI*>(brush));
    SelectObject(defaultBrush_, nullptr);

    LOGFONTW lf{};
    lf.lfHeight = 20;
    // lf is zeroed, so copying at most LF_FACESIZE - 1 characters leaves the name terminated.
    std::wcsncpy(lf.lfFaceName, L"宋体", LF_FACESIZE - 1);
    IFont* font = nullptr;
    factory->CreateFont(&font, &lf);
    defaultFont_.Attach(static_cast<SFont_GDI*>(font));
    if (defaultFont_) SelectObject(defaultFont_, nullptr);

    IBitmap* bitmap = nullptr;
    factory->CreateBitmap(&bitmap);
    defaultBitmap_.Attach(static_cast<SBitmap_GDI*>(bitmap));
    if (defaultBitmap_) {
        // A target of no size has no pixels; it still measures text.
        sized_ = SUCCEEDED(defaultBitmap_->Create(width, height, nullptr)) || width <= 0 || height <= 0;
        // Done even when no pixels could be made: SelectObject then puts an empty GDI bitmap into
        // the DC.
        SelectObject(defaultBitmap_, nullptr);
    }
}

// The destructor body runs before the members let go of their objects, so the DC is gone before
// the pen, brush, font or bitmap selected in it can be deleted.
SRenderTarget_GDI::~SRenderTarget_GDI() {
    if (dc_) DeleteDC(dc_);
}

HRESULT SRenderTarget_GDI::CreateCompatibleRenderTarget(SIZE size, IRenderTarget** out) {
    return factory_->CreateRenderTarget(out, size.cx, size.cy) ? S_OK : E_OUTOFMEMORY;
}

HRESULT SRenderTarget_GDI::CreatePen(int style, COLORREF colour, int width, IPen** out) {
    return CreateRefInto<SPen_GDI>(out, factory_, style, colour, width) ? S_OK : E_OUTOFMEMORY;
}

HRESULT SRenderTarget_GDI::CreateSolidBrush(COLORREF colour, IBrush** out) {
    return CreateRefInto<SBrush_GDI>(out, factory_, colour) ? S_OK : E_OUTOFMEMORY;
}

HRESULT SRenderTarget_GDI::CreatePatternBrush(IBitmap* bitmap, IBrush** out) {
    auto* bmp = dynamic_cast<SBitmap_GDI*>(bitmap);
    if (bmp) return CreateRefInto<SBrush_GDI>(out, factory_, bmp->GetBitmap()) ? S_OK : E_OUTOFMEMORY;
    *out = nullptr;
    return E_INVALIDARG;
}

HRESULT SRenderTarget_GDI::CreateRegion(IRegion** out) {
    return factory_->CreateRegion(out) ? S_OK : E_OUTOFMEMORY;
}

// GDI does not delete a bitmap that is selected in a DC, so a placeholder takes its place while
// Create replaces the section. The old picture is not kept: the new pixels start zeroed.
HRESULT SRenderTarget_GDI::Resize(SIZE size) {
    if (!bitmap_) return E_UNEXPECTED;
    HBITMAP placeholder = CreateCompatibleBitmap(dc_, 0, 0);
    ::SelectObject(dc_, placeholder);
    HRESULT hr = bitmap_->Create(size.cx, size.cy, nullptr);
    ::SelectObject(dc_, bitmap_->GetBitmap() ? static_cast<HGDIOBJ>(bitmap_->GetBitmap()) : placeholder);
    // A size of zero or less has no pixels to make, so that failure counts as success and the
    // placeholder stays selected.
    return hr == E_OUTOFMEMORY && (size.cx <= 0 || size.cy <= 0) ? S_OK : hr;
}

// Viewport and clip.

HRESULT SRenderTarget_GDI::OffsetViewportOrg(int dx, int dy, POINT* old) {
    if (old) *old = origin_;
    // origin_ repeats the DC's viewport origin, so that the clip and pixel code can turn logical
    // points into device points without asking GDI. Change both or neither.
    origin_.x += dx;
    origin_.y += dy;
    SetViewportOrgEx(dc_, origin_.x, origin_.y, nullptr);
    return S_OK;
}

HRESULT SRenderTarget_GDI::GetViewportOrg(POINT* pt) {
    if (pt) *pt = origin_;
    return S_OK;
}

HRESULT SRenderTarget_GDI::SetViewportOrg(POINT pt) {
    origin_ = pt;
    SetViewportOrgEx(dc_, pt.x, pt.y, nullptr);
    return S_OK;
}

// SaveDC numbers its levels from 1, and the origin of level n goes to index n - 1. The resize
// keeps the list as long as the DC's own stack. A level of 0 means that nothing was saved.
int SRenderTarget_GDI::SaveState() {
    int level = SaveDC(dc_);
    if (level > 0) {
        savedOrigins_.resize(static_cast<size_t>(level));
        savedOrigins_[static_cast<size_t>(level - 1)] = origin_;
    }
    return level;
}

// Takes an absolute level, or a negative one counted back from the latest. With three levels
// saved, -1 becomes 3: the origin comes from index 2 and two entries remain. Level 1 takes index 0
// and empties the list, since RestoreDC also discards the levels above the one it restores.
bool SRenderTarget_GDI::RestoreState(int level) {
    int count = static_cast<int>(savedOrigins_.size());
    int absolute = level < 0 ? count + level + 1 : level;
    if (!RestoreDC(dc_, level)) return false;
    if (absolute >= 1 && absolute <= count) {
        origin_ = savedOrigins_[static_cast<size_t>(absolute - 1)];
        savedOrigins_.resize(static_cast<size_t>(absolute - 1));
    }
    return true;
}

// Clip regions are in device units, which the viewport origin does not shift, so origin_ is added
// by hand: with the origin at (10, 20), the rectangle 0, 0, 50, 50 becomes 10, 20, 60, 70. The
// state saved here needs a matching PopClip.
HRESULT SRenderTarget_GDI::PushClipRect(const RECT* rect, UINT mode) {
    HRGN region = CreateRectRgn(rect->left + origin_.x, rect->top + origin_.y, rect->right + origin_.x,
                                rect->bottom + origin_.y);
    SaveState();
    ExtSelectClipRgn(dc_, region, static_cast<int>(mode));
    // ExtSelectClipRgn works with a copy, so the region is still ours to delete.
    DeleteObject(region);
    return S_OK;
}

// Works on a copy, because the shift to device units must not move the caller's region. A region
// that is null or of another implementation counts as empty.
HRESULT SRenderTarget_GDI::PushClipRegion(IRegion* region, UINT mode) {
    auto* rgn = dynamic_cast<SRegion_GDI*>(region);
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (rgn) CombineRgn(copy, rgn->GetRegion(), nullptr, RGN_COPY);
    OffsetRgn(copy, origin_.x, origin_.y);
    SaveState();
    ExtSelectClipRgn(dc_, copy, static_cast<int>(mode));
    DeleteObject(copy);
    return S_OK;
}

// Returns to the latest saved state as a whole: the viewport origin goes back along with the clip,
// and origin_ follows it.
HRESULT SRenderTarget_GDI::PopClip() {
    RestoreState(-1);
    return S_OK;
}

// GDI takes this rectangle in logical units, so origin_ is not added as it is in PushClipRect.
// Nothing is saved either: the change lasts until an earlier state is restored.
HRESULT SRenderTarget_GDI::ExcludeClipRect(const RECT* rect) {
    ::ExcludeClipRect(dc_, rect->left, rect->top, rect->right, rect->bottom);
    return S_OK;
}

HRESULT SRenderTarget_GDI::IntersectClipRect(const RECT* rect) {
    ::IntersectClipRect(dc_, rect->left, rect->top, rect->right, rect->bottom);
    return S_OK;
}

HRESULT SRenderTarget_GDI::SaveClip(int* number) {
    int level = SaveState();
    if (number) *number = level;
    return S_OK;
}

// Expects the number that SaveClip gave out. States saved after it are dropped as well.
HRESULT SRenderTarget_GDI::RestoreClip(int number) {
    RestoreState(number);
    return S_OK;
}

HRESULT SRenderTarget_GDI::GetClipRegion(IRegion** out) {
    IRegion* region = nullptr;
    if (!factory_->CreateRegion(&region) || !region) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn answers 1 when a clip is set. With none, the caller receives an empty region,
    // which here means unclipped. The origin is subtracted to give logical units: a clip at device
    // 10..60 with the origin at 10 comes back as 0..50.
    if (GetClipRgn(dc_, clip) == 1) {
        region->CopyFromHRgn(clip);
        region->Offset(POINT{-origin_.x, -origin_.y});
    }
    DeleteObject(clip);
    *out = region;
    return S_OK;
}

HRESULT SRenderTarget_GDI::GetClipBox(RECT* rect) {
    ::GetClipBox(dc_, rect);
    return S_OK;
}

// Text.

HRESULT SRenderTarget_GDI::DrawText(const wchar_t* text, int length, RECT* rect, UINT format) {
    // Measuring changes the rectangle and draws nothing. When GDI reports failure the rectangle
    // collapses to its top left corner, so the caller reads a size of 0 x 0.
    if (format & DT_CALCRECT) {
        if (::DrawTextW(dc_, text, length, rect, format) == 0) {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return S_OK;
    }
    if (length == 0) return S_OK;
    // The direct way returns false when its conditions do not hold, before it has drawn anything,
    // so the layer can still draw the whole text.
    if (DrawTextDirect(text, length, *rect, format)) return S_OK;
    DcAlphaLayer layer(dc_, *rect, AlphaOf(textColour_), true, &layers_);
    if (layer.dc()) ::DrawTextW(layer.dc(), text, length, rect, format);
    return S_OK;
}

// Opaque text over pixels that are all opaque needs no layer: drawn straight into the bitmap,
// it lands on the same background the layer would have copied, and the pixels it touched (GDI
// leaves their alpha 0) only need their alpha back. Text kept inside its rectangle only, so
// that the touched pixels are known to lie in it.
bool SRenderTarget_GDI::DrawTextDirect(const wchar_t* text, int length, RECT rect, UINT format) {
    if ((format & DT_NOCLIP) || AlphaOf(textColour_) != 255 || GetBkMode(dc_) != TRANSPARENT || !DirectPixels()) {
        return false;
    }
    const RECT device = DeviceRect(rect);
    // No part of the rectangle lies on the bitmap, and text clipped to it cannot show: the call
    // counts as done.
    if (device.right <= device.left || device.bottom <= device.top) return true;
    const size_t width = bitmap_->Width();
    auto* bits = static_cast<uint32_t*>(bitmap_->GetPixelBuffer());
    // Drawing calls may still be batched: the pixels are read only once they are done.
    GdiFlush();
    for (LONG y = device.top; y < device.bottom; ++y) {
        const uint32_t* row = bits + static_cast<size_t>(y) * width;
        // The AND keeps the top byte at 0xFF as long as every pixel has alpha 255. One pixel of
        // alpha 0x7F turns it into 0x7F000000, and the text goes to the layer.
        uint32_t all = 0xFF000000u;
        for (LONG x = device.left; x < device.right; ++x) all &= row[x];
        if (all != 0xFF000000u) return false;
    }
    ::DrawTextW(dc_, text, length, &rect, format);
    // The glyphs must be in the bitmap before the alpha is put back; text still batched would land
    // later and leave its alpha at 0.
    GdiFlush();
    for (LONG y = device.top; y < device.bottom; ++y) {
        uint32_t* row = bits + static_cast<size_t>(y) * width;
        for (LONG x = device.left; x < device.right; ++x) row[x] |= 0xFF000000u;
    }
    return true;
}

// A negative length means that the text ends at its terminating zero.
HRESULT SRenderTarget_GDI::MeasureText(const wchar_t* text, int length, SIZE* size) {
    if (length < 0) length = static_cast<int>(std::wcslen(text));
    GetTextExtentPoint32W(dc_, text, length, size);
    return S_OK;
}

// Measures first, so that the text gets a rectangle of just its own size: 40 x 16 text at (5, 5)
// is drawn in 5, 5, 45, 21. DrawText then chooses the way to draw it.
HRESULT SRenderTarget_GDI::TextOut(int x, int y, const wchar_t* text, int length) {
    if (length < 0) length = static_cast<int>(std::wcslen(text));
    SIZE size{0, 0};
    MeasureText(text, length, &size);
    RECT rect{x, y, x + size.cx, y + size.cy};
    return DrawText(text, length, &rect, DT_SINGLELINE);
}

// Shapes.

BYTE SRenderTarget_GDI::PenAlpha() const { return pen_ ? AlphaOf(pen_->GetColor()) : 255; }

// A pattern brush stores the colour 0, whose alpha would make it invisible, so it counts as
// opaque, as does having no brush.
BYTE SRenderTarget_GDI::BrushAlpha() const {
    if (!brush_) return 255;
    return brush_->IsBitmap() ? 255 : AlphaOf(brush_->GetColor());
}

HRESULT SRenderTarget_GDI::DrawRectangle(const RECT* rect) {
    if (!pen_) return E_INVALIDARG;
    // Rectangle already keeps a one-pixel outline inside the right and bottom edges, as the
    // fills do; taking another pixel off would leave those two sides one pixel short.
    RECT r = *rect;
    int w = pen_->GetWidth();
    // A thick pen is centred on the edge, so the rectangle shrinks by half the width to keep the
    // stroke inside: a width of 5 moves the sides in by 2.
    if (w > 1) r = Grown(r, -(w / 2));
    DCALPHAINFO alpha;
    // GDI leaves alpha 0 in the pixels it touches, hence the save before the outline and the
    // restore after it.
    SaveDcAlpha(dc_, rect, alpha);
    {
        ScopedSelect nullBrush(dc_, GetStockObject(NULL_BRUSH));
        ::Rectangle(dc_, r.left, r.top, r.right, r.bottom);
    }
    RestoreDcAlpha(alpha);
    return S_OK;
}

// Paints with the selected brush; the null pen keeps an outline from being added. As in the other
// layered shapes, a layer without a DC draws nothing and still returns S_OK.
HRESULT SRenderTarget_GDI::FillRectangle(const RECT* rect) {
    DcAlphaLayer layer(dc_, *rect, BrushAlpha(), false, &layers_);
    if (!layer.dc()) return S_OK;
    ScopedSelect nullPen(layer.dc(), GetStockObject(NULL_PEN));
    ::Rectangle(layer.dc(), rect->left, rect->top, rect->right, rect->bottom);
    return S_OK;
}

HRESULT SRenderTarget_GDI::FillSolidRect(const RECT* rect, COLORREF colour) {
    // The direct fill covers an untransformed target with pixels; the temporary brush and the
    // layer below serve the rest.
    if (FillSolidDirect(*rect, colour)) return S_OK;
    DcAlphaLayer layer(dc_, *rect, AlphaOf(colour), false, &layers_);
    if (!layer.dc()) return S_OK;
    ScopedBrush brush(colour);
    FillRect(layer.dc(), rect, brush.get());
    return S_OK;
}

namespace {

// Scales two channels at once, each 8 bits in a 16-bit lane, by factor / 255, rounded. For 200 and
// 128: 25600 + 128 = 25728, plus its own high byte 100 is 25828, and the shift gives 100. The
// largest case, 255 x 255 with both additions, is 65407, so a lane does not carry into its
// neighbour.
inline uint32_t MulLanes(uint32_t lanes, uint32_t factor) {
    uint32_t t = lanes * factor + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// The premultiplied pixel of an opaque colour blended in at `alpha`, put over `d`: what a
// layer filled with the colour and blended with that alpha leaves.
inline uint32_t SolidOver(uint32_t pixel, uint32_t alpha, uint32_t d) {
    if (alpha == 255) return pixel;
    // Red 0xFFFF0000 at alpha 128 becomes 0x80800000, and inv is 127. Over opaque white that adds
    // 0x7F7F7F7F and gives 0xFFFF7F7F. The sums stay within a byte because the channels of both
    // pixels are no larger than their alpha; d must therefore be premultiplied.
    uint32_t s = MulLanes(pixel & 0x00FF00FFu, alpha) | (MulLanes((pixel >> 8) & 0x00FF00FFu, alpha) << 8);
    uint32_t inv = 255 - (s >> 24);
    return s + (MulLanes(d & 0x00FF00FFu, inv) | (MulLanes((d >> 8) & 0x00FF00FFu, inv) << 8));
}

}  // namespace

// Under the identity transform a logical point differs from its pixel by origin_ alone, which is
// what the direct paths rely on. If the transform cannot be read, the answer is false and the
// caller takes its slower way.
bool SRenderTarget_GDI::DirectPixels() const {
    if (!bitmap_ || !bitmap_->GetPixelBuffer()) return false;
    XFORM xf{};
    return GetWorldTransform(dc_, &xf) && xf.eM11 == 1 && xf.eM12 == 0 && xf.eM21 == 0 && xf.eM22 == 1 &&
           xf.eDx == 0 && xf.eDy == 0;
}

// Moves the rectangle to device units and cuts it to the bitmap: with the origin at (-10, 0), 0,
// 0, 50, 20 on a 100 x 100 bitmap becomes 0, 0, 40, 20. Outside the bitmap the result has right <=
// left or bottom <= top, which callers must test. It needs bitmap_ to be set.
RECT SRenderTarget_GDI::DeviceRect(const RECT& rect) const {
    const int width = static_cast<int>(bitmap_->Width()), height = static_cast<int>(bitmap_->Height());
    return RECT{std::max<LONG>(rect.left + origin_.x, 0), std::max<LONG>(rect.top + origin_.y, 0),
                std::min<LONG>(rect.right + origin_.x, width), std::min<LONG>(rect.bottom + origin_.y, height)};
}

// Hands span the start of a bitmap row and the left and right columns to work on, right exclusive.
// True also covers a rectangle with nothing visible; false means that nothing was touched and the
// caller has to draw another way.
bool SRenderTarget_GDI::ForEachClippedSpan(const RECT& rect, const std::function<void(uint32_t*, LONG, LONG)>& span) {
    if (!DirectPixels()) return false;
    if (rect.right <= rect.left || rect.bottom <= rect.top) return true;
    const int width = static_cast<int>(bitmap_->Width());
    const RECT device = DeviceRect(rect);
    if (device.right <= device.left || device.bottom <= device.top) return true;
    HRGN area = CreateRectRgnIndirect(&device);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // Both regions are in device units, so they can be intersected as they stand. Without a clip
    // the whole area remains.
    if (GetClipRgn(dc_, clip) == 1) CombineRgn(area, area, clip, RGN_AND);
    DeleteObject(clip);
    // The first call, with no buffer, asks for the size; the second fills the buffer with the
    // region's rectangles.
    std::vector<BYTE> data(GetRegionData(area, 0, nullptr));
    auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
    const bool listed = !data.empty() && GetRegionData(area, static_cast<DWORD>(data.size()), rgn) != 0;
    DeleteObject(area);
    if (!listed) return false;
    auto* bits = static_cast<uint32_t*>(bitmap_->GetPixelBuffer());
    // Batched GDI drawing has to land before the pixels are read or overwritten here, or it would
    // come out on top of newer ones.
    GdiFlush();
    const auto* boxes = reinterpret_cast<const RECT*>(rgn->Buffer);
    // The rectangles of a region do not overlap, so a translucent fill blends a pixel once. An
    // L-shaped clip, for instance, arrives as two boxes.
    for (DWORD i = 0; i < rgn->rdh.nCount; ++i) {
        for (LONG y = boxes[i].top; y < boxes[i].bottom; ++y) {
            span(bits + static_cast<size_t>(y) * width, boxes[i].left, boxes[i].right);
        }
    }
    return true;
}

// A solid rectangle gives the same pixels as its layer would without one: every pixel of the
// rectangle inside the clip takes the colour at its alpha. Only for an untransformed target
// with pixels; otherwise the layer draws it.
bool SRenderTarget_GDI::FillSolidDirect(const RECT& rect, COLORREF colour) {
    const BYTE alpha = AlphaOf(colour);
    // A fully transparent colour changes nothing, so the fill is already done where direct drawing
    // is possible.
    if (alpha == 0) return DirectPixels();
    // A COLORREF has red in its low byte and the bitmap has blue there, so the two change places:
    // 0x0000FF becomes 0xFFFF0000.
    const uint32_t pixel = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    return ForEachClippedSpan(rect, [&](uint32_t* row, LONG left, LONG right) {
        if (alpha == 255) {
            std::fill(row + left, row + right, pixel);
            return;
        }
        for (LONG x = left; x < right; ++x) row[x] = SolidOver(pixel, alpha, row[x]);
    });
}

// The corner is the corner ellipse's radii: every rounded shape passes it doubled to GDI.
HRESULT SRenderTarget_GDI::DrawRoundRect(const RECT* rect, POINT corner) {
    DcAlphaLayer layer(dc_, *rect, PenAlpha(), true, &layers_);
    if (!layer.dc()) return S_OK;
    ScopedSelect nullBrush(layer.dc(), GetStockObject(NULL_BRUSH));
    RoundRect(layer.dc(), rect->left, rect->top, rect->right, rect->bottom, corner.x * 2, corner.y * 2);
    return S_OK;
}

HRESULT SRenderTarget_GDI::FillRoundRect(const RECT* rect, POINT corner) {
    DcAlphaLayer layer(dc_, *rect, BrushAlpha(), true, &layers_);
    if (!layer.dc()) return S_OK;
    ScopedSelect nullPen(layer.dc(), GetStockObject(NULL_PEN));
    RoundRect(layer.dc(), rect->left, rect->top, rect->right, rect->bottom, corner.x * 2, corner.y * 2);
    return S_OK;
}

// Brings its own brush for the colour, so the brush selected in the target is neither used nor
// changed.
HRESULT SRenderTarget_GDI::FillSolidRoundRect(const RECT* rect, POINT corner, COLORREF colour) {
    DcAlphaLayer layer(dc_, *rect, AlphaOf(colour), false, &layers_);
    if (!layer.dc()) return S_OK;
    ScopedBrush brush(colour);
    ScopedSelect selectBrush(layer.dc(), brush.get());
    ScopedSelect nullPen(layer.dc(), GetStockObject(NULL_PEN));
    RoundRect(layer.dc(), rect->left, rect->top, rect->right, rect->bottom, corner.x * 2, corner.y * 2);
    return S_OK;
}

// The colour premultiplied, so that the stored pixel is valid for blending.
HRESULT SRenderTarget_GDI::ClearRect(const RECT* rect, COLORREF colour) {
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w == 0 || h == 0) return S_OK;
    if (w < 0 || h < 0) return S_OK;
    const DWORD a = AlphaOf(colour);
    // Rounds to the nearest: 255 at alpha 128 gives 32767 / 255 = 128, so the colour 0x800000FF is
    // stored as 0x80800000.
    auto premultiply = [a](DWORD c) { return (c * a + 127) / 255; };
    const DWORD pixel = (a << 24) | (premultiply(colour & 0xFF) << 16) | (premultiply((colour >> 8) & 0xFF) << 8) |
                        premultiply((colour >> 16) & 0xFF);
    // Copied as it stands, alpha included, inside the clip.
    auto fill = [&](uint32_t* row, LONG left, LONG right) { std::fill(row + left, row + right, pixel); };
    // The rows are written directly where possible. Otherwise a bitmap full of the same pixel is
    // copied over with SRCCOPY, which carries the alpha byte along and lets GDI apply the
    // transform and the clip.
    if (ForEachClippedSpan(*rect, fill)) return S_OK;
    void* bits = nullptr;
    HBITMAP dib = CreateDIB32(w, h, &bits);
    if (!dib) return E_OUTOFMEMORY;
    std::fill(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + static_cast<size_t>(w) * h, pixel);
    {
        // The inner block ends the memory DC first, because a bitmap still selected in a DC would
        // not be deleted.
        CMemDC source(dc_, dib);
        ::BitBlt(dc_, rect->left, rect->top, w, h, source, 0, 0, SRCCOPY);
    }
    DeleteObject(dib);
    return S_OK;
}

HRESULT SRenderTarget_GDI::InvertRect(const RECT* rect) { return ::InvertRect(dc_, rect) ? S_OK : E_UNEXPECTED; }

HRESULT SRenderTarget_GDI::DrawEllipse(const RECT* rect) {
    if (!pen_) return E_INVALIDARG;
    // The stroke is centred on the ellipse, so half of it falls outside the rectangle; the layer
    // grows by that much, 2 pixels a side for a width of 4.
    DcAlphaLayer layer(dc_, Grown(*rect, pen_->GetWidth() / 2), PenAlpha(), true, &layers_);
    if (!layer.dc()) return S_OK;
    ScopedSelect nullBrush(layer.dc(), GetStockObject(NULL_BRUSH));
    Ellipse(layer.dc(), rect->left, rect->top, rect->right, rect->bottom);
    return S_OK;
}

HRESULT SRenderTarget_GDI::FillEllipse(const RECT* rect) {
    DcAlphaLayer layer(dc_, *rect, BrushAlpha(), true, &layers_);
    if (!layer.dc()) return S_OK;
    ScopedSelect nullPen(layer.dc(), GetStockObject(NULL_PEN));
    Ellipse(layer.dc(), rect->left, rect->top, rect->right, rect->bottom);
    return S_OK;
}

HRESULT SRenderTarget_GDI::FillSolidEllipse(const RECT* rect, COLORREF colour) {
    DcAlphaLayer layer(dc_, *rect, AlphaOf(colour), false, &layers_);
    if (!layer.dc()) return S_OK;
    ScopedBrush brush(colour);
    ScopedSelect selectBrush(layer.dc(), brush.get());
    ScopedSelect nullPen(layer.dc(), GetStockObject(NULL_PEN));
    Ellipse(layer.dc(), rect->left, rect->top, rect->right, rect->bottom);
    return S_OK;
}

namespace {

// The start and end points of an arc on the ellipse of the rectangle.
void ArcPoints(const RECT& r, float startAngle, float sweepAngle, POINT& start, POINT& end) {
    // Angles are in degrees from the right-hand side and run clockwise, since y grows downwards.
    // In 0, 0, 100, 100 a start of 0 and a sweep of 90 give (100, 50) and (50, 100). The casts cut
    // fractions off towards the centre.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int rx = cx - r.left, ry = cy - r.top;
    const float a1 = startAngle * kPi / 180.0f;
    const float a2 = (startAngle + sweepAngle) * kPi / 180.0f;
    start = POINT{cx + static_cast<LONG>(std::cos(a1) * rx), cy + static_cast<LONG>(std::sin(a1) * ry)};
    end = POINT{cx + static_cast<LONG>(std::cos(a2) * rx), cy + static_cast<LONG>(std::sin(a2) * ry)};
}

}  // namespace

HRESULT SRenderTarget_GDI::DrawArc(const RECT* rect, float startAngle, float sweepAngle, BOOL useCenter) {
    if (!pen_) return E_INVALIDARG;
    POINT start, end;
    ArcPoints(*rect, startAngle, sweepAngle, start, end);
    DcAlphaLayer layer(dc_, Grown(*rect, pen_->GetWidth() / 2), PenAlpha(), true, &layers_);
    if (!layer.dc()) return S_OK;
    ScopedSelect nullBrush(layer.dc(), GetStockObject(NULL_BRUSH));
    // The low byte alone decides: nonzero draws the two radii as well, zero leaves the arc open.
    // GDI runs arcs counter-clockwise by default while the angles here run clockwise, so the end
    // point is passed first.
    if (useCenter & 0xFF) {
        Pie(layer.dc(), rect->left, rect->top, rect->right, rect->bottom, end.x, end.y, start.x, start.y);
    } else {
        Arc(layer.dc(), rect->left, rect->top, rect->right, rect->bottom, end.x, end.y, start.x, start.y);
    }
    return S_OK;
}

HRESULT SRenderTarget_GDI::FillArc(const RECT* rect, float startAngle, float sweepAngle) {
    POINT start, end;
    ArcPoints(*rect, startAngle, sweepAngle, start, end);
    DcAlphaLayer layer(dc_, *rect, BrushAlpha(), true, &layers_);
    if (!layer.dc()) return S_OK;
    // Pie would outline the sector with the selected pen; the null pen leaves just the filled
    // area.
    ScopedSelect nullPen(layer.dc(), GetStockObject(NULL_PEN));
    Pie(layer.dc(), rect->left, rect->top, rect->right, rect->bottom, end.x, end.y, start.x, start.y);
    return S_OK;
}

HRESULT SRenderTarget_GDI::DrawLines(const POINT* points, size_t count) {
    if (!points || count == 0) return S_OK;
    const int w = pen_ ? pen_->GetWidth() : 1;
    // Starts inside out, so that the first point pulls the edges in. Right and bottom start at 0,
    // so for points that are all negative the box reaches to 0 and is merely larger than needed.
    RECT box{100000, 100000, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        box.left = std::min(box.left, points[i].x);
        box.top = std::min(box.top, points[i].y);
        box.right = std::max(box.right, points[i].x);
        box.bottom = std::max(box.bottom, points[i].y);
    }
    // Leaves room for the pen and for the right and bottom edges being exclusive: (10, 10) to (30,
    // 20) with a width of 2 gives 9, 9, 32, 22.
    box = RECT{box.left - 1, box.top - 1, box.right + w, box.bottom + w};
    DcAlphaLayer layer(dc_, box, PenAlpha(), true, &layers_);
    if (layer.dc()) Polyline(layer.dc(), points, static_cast<int>(count));
    return S_OK;
}

HRESULT SRenderTarget_GDI::GradientFill(const RECT* rect, BOOL vertical, COLORREF begin, COLORREF end, BYTE alpha) {
    // TRIVERTEX channels are 16 bits wide, so a byte moves to the upper half: 0xFF becomes 0xFF00.
    // The alpha is set to opaque, and the alpha of the two colours is not used.
    auto vertex = [](LONG x, LONG y, COLORREF c) {
        return TRIVERTEX{x, y, static_cast<COLOR16>((c & 0xFF) << 8), static_cast<COLOR16>(((c >> 8) & 0xFF) << 8),
                         static_cast<COLOR16>(((c >> 16) & 0xFF) << 8), 0xFF00};
    };
    TRIVERTEX vertices[2] = {vertex(rect->left, rect->top, begin), vertex(rect->right, rect->bottom, end)};
    GRADIENT_RECT mesh{0, 1};
    const ULONG mode = vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H;
    if (alpha == 255) {
        ::GradientFill(dc_, vertices, 2, &mesh, 1, mode);
        return S_OK;
    }
    // The gradient writes opaque pixels, which a layer would take for untouched ones: it is
    // drawn apart and blended with the alpha instead.
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w <= 0 || h <= 0) return S_OK;
    void* bits = nullptr;
    HBITMAP dib = CreateDIB32(w, h, &bits);
    if (!dib) return E_OUTOFMEMORY;
    {
        CMemDC layer(dc_, dib);
        // Maps the rectangle's top left corner to the bitmap's first pixel, so the same vertices
        // serve both paths. This is also why the blend below reads from rect->left and rect->top
        // and not from 0, 0.
        SetViewportOrgEx(layer, -rect->left, -rect->top, nullptr);
        ::GradientFill(layer, vertices, 2, &mesh, 1, mode);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
        ::AlphaBlend(dc_, rect->left, rect->top, w, h, layer, rect->left, rect->top, w, h, blend);
    }
    DeleteObject(dib);
    return S_OK;
}

HRESULT SRenderTarget_GDI::GradientFill2(const RECT*, int, COLORREF, COLORREF, COLORREF, float, float, float, int,
                                         BYTE) {
    return E_NOTIMPL;
}

// Bitmaps and blits.

HRESULT SRenderTarget_GDI::DrawIconEx(int x, int y, HICON icon, int width, int height, UINT flags) {
    ICONINFO info{};
    bool saveAlpha = true;
    if (GetIconInfo(icon, &info)) {
        BITMAP bm{};
        // A 32-bit icon may carry its own alpha and is drawn without saving the target's. For
        // other depths, or when the icon cannot be queried, the alpha is saved before drawing.
        if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm) && bm.bmBitsPixel == 32) saveAlpha = false;
        // GetIconInfo makes new bitmaps for the caller, who has to delete them; hbmColor is null
        // for a monochrome icon.
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    DCALPHAINFO alpha;
    RECT area{x, y, x + width, y + height};
    if (saveAlpha) SaveDcAlpha(dc_, &area, alpha);
    BOOL drawn = ::DrawIconEx(dc_, x, y, icon, width, height, 0, nullptr, flags);
    RestoreDcAlpha(alpha);
    return drawn ? S_OK : S_FALSE;
}

// Draws one to one, so dest gives the position and an upper limit for the size: from column 80 of
// a bitmap 100 wide, a destination 50 wide receives 20 columns.
HRESULT SRenderTarget_GDI::DrawBitmap(const RECT* dest, IBitmap* bitmap, int xSrc, int ySrc, BYTE alpha) {
    auto* bmp = dynamic_cast<SBitmap_GDI*>(bitmap);
    if (!bmp || !bmp->GetBitmap()) return E_FAIL;
    // Never past the bitmap's edge, wherever the source point lies.
    const int w = std::min<int>(static_cast<int>(bmp->Width()) - xSrc, dest->right - dest->left);
    const int h = std::min<int>(static_cast<int>(bmp->Height()) - ySrc, dest->bottom - dest->top);
    if (w <= 0 || h <= 0) return S_OK;
    CMemDC source(dc_, bmp->GetBitmap());
    // AC_SRC_ALPHA takes the source pixels as premultiplied, and the constant alpha then scales
    // them further.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    return ::AlphaBlend(dc_, dest->left, dest->top, w, h, source, xSrc, ySrc, w, h, blend) ? S_OK : E_FAIL;
}

HRESULT SRenderTarget_GDI::DrawBitmapEx(const RECT* dest, IBitmap* bitmap, const RECT* src, UINT expandMode,
                                        BYTE alpha) {
    auto* bmp = dynamic_cast<SBitmap_GDI*>(bitmap);
    if (!bmp || !bmp->GetBitmap()) return E_FAIL;
    // The mode is in the low word; Scale puts its filter level into the high one.
    const UINT mode = expandMode & 0xFFFF;
    // Unscaled drawing takes just the top left corner from src; the size is limited by dest and
    // the bitmap's own edge.
    if (mode == EM_NULL) return DrawBitmap(dest, bitmap, src->left, src->top, alpha);
    const int sw = src->right - src->left, sh = src->bottom - src->top;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    CMemDC source(dc_, bmp->GetBitmap());
    if (mode == EM_STRETCH) {
        ::AlphaBlend(dc_, dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top, source, src->left,
                     src->top, sw, sh, blend);
        return S_OK;
    }
    // Tiling steps by the source's size: an empty source draws nothing.
    if (sw <= 0 || sh <= 0) return S_OK;
    // Tiles are drawn whole and the clip cuts those that run over. A source 30 wide in a
    // destination of 100 starts at 0, 30, 60 and 90, and 10 columns of the last one show.
    // Restoring the level afterwards removes the clip again.
    int saved = SaveState();
    ::IntersectClipRect(dc_, dest->left, dest->top, dest->right, dest->bottom);
    for (int y = dest->top; y < dest->bottom; y += sh) {
        for (int x = dest->left; x < dest->right; x += sw) {
            ::AlphaBlend(dc_, x, y, sw, sh, source, src->left, src->top, sw, sh, blend);
        }
    }
    RestoreState(saved);
    return S_OK;
}

HRESULT SRenderTarget_GDI::DrawBitmapNinePart(const RECT* dest, IBitmap* bitmap, const RECT* src,
                                              const RECT* margins, UINT expandMode, BYTE alpha) {
    // Four cut lines on each axis make three columns and three rows. The margins are the same in
    // source and destination, so a destination 100 wide with margins of 10 is cut at 0, 10, 90 and
    // 100.
    LONG dx[4] = {dest->left, dest->left + margins->left, dest->right - margins->right, dest->right};
    LONG dy[4] = {dest->top, dest->top + margins->top, dest->bottom - margins->bottom, dest->bottom};
    LONG sx[4] = {src->left, src->left + margins->left, src->right - margins->right, src->right};
    LONG sy[4] = {src->top, src->top + margins->top, src->bottom - margins->bottom, src->bottom};
    for (int i = 1; i < 4; ++i) {
        // Margins that overlap in the source leave no valid middle part, so nothing is drawn.
        if (sx[i] < sx[i - 1] || sy[i] < sy[i - 1]) return S_FALSE;
    }
    // A destination too small for both margins: the far side is cut from its outer edge.
    auto squeeze = [](LONG* d, LONG* s, LONG extent, LONG nearMargin, LONG farMargin) {
        if (extent >= nearMargin + farMargin) return;
        // Either margin fits alone, but not both: an extent of 15 with margins of 10 and 10 shows
        // the near 10 pixels and the last 5 of the far side, and the middle gets no width.
        if (nearMargin < extent && farMargin < extent) {
            d[2] = d[1];
            s[2] = s[3] - (extent - nearMargin);
        } else if (nearMargin < extent) {
            // The far margin fills the extent by itself, so the near side is dropped: margins of 5
            // and 20 in an extent of 12 show the last 12 source pixels.
            d[1] = d[2] = d[0];
            s[1] = s[2] = s[3] - extent;
            s[0] = s[1];
        } else {
            // The near margin fills the extent by itself: its first pixels are shown and the other
            // parts become empty.
            d[1] = d[2] = d[3] = d[0] + extent;
            s[1] = s[2] = s[3] = s[0] + extent;
        }
    };
    squeeze(dx, sx, dest->right - dest->left, margins->left, margins->right);
    squeeze(dy, sy, dest->bottom - dest->top, margins->top, margins->bottom);
    for (int row = 0; row < 3; ++row) {
        if (sy[row + 1] - sy[row] == 0) continue;
        for (int col = 0; col < 3; ++col) {
            if (sx[col + 1] - sx[col] == 0) continue;
            RECT d{dx[col], dy[row], dx[col + 1], dy[row + 1]};
            RECT s{sx[col], sy[row], sx[col + 1], sy[row + 1]};
            // Corners are drawn unscaled, while the edges and the middle follow expandMode.
            const bool corner = row != 1 && col != 1;
            DrawBitmapEx(&d, bitmap, &s, corner ? static_cast<UINT>(EM_NULL) : expandMode, alpha);
        }
    }
    return S_OK;
}

HRESULT SRenderTarget_GDI::BitBlt(const RECT* dest, IRenderTarget* source, int xSrc, int ySrc, DWORD rop) {
    SRenderTarget_GDI* src = AsGdi(source);
    if (!src) return E_INVALIDARG;
    DCALPHAINFO alpha;
    // SRCCOPY brings the source's alpha with its pixels. Other raster operations would combine the
    // alpha bytes like colour, so the destination's alpha is saved and put back.
    if (rop != SRCCOPY) SaveDcAlpha(dc_, dest, alpha);
    ::BitBlt(dc_, dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top, src->dc_, xSrc, ySrc, rop);
    RestoreDcAlpha(alpha);
    return S_OK;
}

HRESULT SRenderTarget_GDI::AlphaBlend(const RECT* dest, IRenderTarget* source, const RECT* src, BYTE alpha) {
    SRenderTarget_GDI* s = AsGdi(source);
    if (!s) return E_INVALIDARG;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    return ::AlphaBlend(dc_, dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top, s->dc_,
                        src->left, src->top, src->right - src->left, src->bottom - src->top, blend)
               ? S_OK
               : E_FAIL;
}

// Selected objects.

IRenderObj* SRenderTarget_GDI::GetCurrentObject(int kind) {
    // Adds no reference, so a caller that keeps the object beyond the target's own hold must add
    // one, as SBitmap_GDI::Scale does.
    switch (kind) {
        case OT_PEN:
            return pen_;
        case OT_BRUSH:
            return brush_;
        case OT_BITMAP:
            return bitmap_;
        case OT_FONT:
            return font_;
        default:
            return nullptr;
    }
}

HRESULT SRenderTarget_GDI::SelectDefaultObject(int kind, IRenderObj** previous) {
    IRenderObj* wanted = nullptr;
    switch (kind) {
        case OT_PEN:
            wanted = defaultPen_;
            break;
        case OT_BRUSH:
            wanted = defaultBrush_;
            break;
        case OT_BITMAP:
            wanted = defaultBitmap_;
            break;
        case OT_FONT:
            wanted = defaultFont_;
            break;
        default:
            return E_INVALIDARG;
    }
    // With the default already selected, previous is left unwritten; callers should set it
    // beforehand or check for S_FALSE.
    if (GetCurrentObject(kind) == wanted) return S_FALSE;
    return SelectObject(wanted, previous);
}

// The old object gets an extra reference before the member is replaced. This keeps its GDI handle
// alive until the DC has the new one selected. That reference then passes to the caller through
// previous, who must release it, or is released here.
HRESULT SRenderTarget_GDI::SelectObject(IRenderObj* object, IRenderObj** previous) {
    if (previous) *previous = nullptr;
    if (!object) return E_INVALIDARG;
    IRenderObj* old = nullptr;
    switch (object->GetRenderObjKind()) {
        case OT_PEN: {
            auto* pen = static_cast<SPen_GDI*>(object);
            old = pen_;
            if (old) old->AddRef();
            pen_ = pen;
            ::SelectObject(dc_, pen->GetPen());
            break;
        }
        case OT_BRUSH: {
            auto* brush = static_cast<SBrush_GDI*>(object);
            old = brush_;
            if (old) old->AddRef();
            brush_ = brush;
            ::SelectObject(dc_, brush->GetBrush());
            break;
        }
        case OT_BITMAP: {
            auto* bitmap = static_cast<SBitmap_GDI*>(object);
            old = bitmap_;
            if (old) old->AddRef();
            bitmap_ = bitmap;
            // A bitmap without pixels has no handle; an empty one is selected instead, so that the
            // old bitmap leaves the DC.
            HGDIOBJ native = bitmap->GetBitmap();
            ::SelectObject(dc_, native ? native : static_cast<HGDIOBJ>(CreateCompatibleBitmap(dc_, 0, 0)));
            break;
        }
        case OT_FONT: {
            auto* font = static_cast<SFont_GDI*>(object);
            old = font_;
            if (old) old->AddRef();
            font_ = font;
            ::SelectObject(dc_, font->GetFont());
            break;
        }
        default:
            // Other kinds, such as regions, cannot be selected here: the call succeeds without
            // effect and previous stays null.
            return S_OK;
    }
    if (previous) {
        *previous = old;
    } else if (old) {
        old->Release();
    }
    return S_OK;
}

// textColour_ keeps the alpha for DrawText, while the DC receives the RGB part. The returned old
// colour includes its alpha, so it can be passed back to restore it.
COLORREF SRenderTarget_GDI::SetTextColor(COLORREF colour) {
    COLORREF old = textColour_;
    textColour_ = colour;
    ::SetTextColor(dc_, RgbOf(colour));
    return old;
}

// Lends out the target's own DC, not a new one, so changes made through it stay in the target.
// ReleaseDC deletes nothing and ignores a DC that is not this one.
HDC SRenderTarget_GDI::GetDC(UINT flags) {
    dcFlags_ = flags;
    return dc_;
}

void SRenderTarget_GDI::ReleaseDC(HDC dc) {
    if (dc == dc_) dcFlags_ = 0;
}

// The old transform is read before the new one is set, and if that fails nothing changes. Anything
// but the identity turns off direct pixel access, so fills and text go through layers.
HRESULT SRenderTarget_GDI::SetTransform(const XFORM* transform, XFORM* previous) {
    if (previous && !GetWorldTransform(dc_, previous)) return E_FAIL;
    return SetWorldTransform(dc_, transform) ? S_OK : E_FAIL;
}

HRESULT SRenderTarget_GDI::GetTransform(XFORM* transform) const {
    return GetWorldTransform(dc_, transform) ? S_OK : E_FAIL;
}

// Turns a logical point into a pixel address, or null outside the bitmap. With the origin at (10,
// 5) and a width of 100, the point (0, 0) is at index 5 * 100 + 10 = 510. The world transform and
// the clip play no part.
DWORD* SRenderTarget_GDI::PixelAt(int x, int y) {
    if (!bitmap_ || !bitmap_->GetPixelBuffer()) return nullptr;
    x += origin_.x;
    y += origin_.y;
    if (x < 0 || y < 0 || x >= static_cast<int>(bitmap_->Width()) || y >= static_cast<int>(bitmap_->Height())) {
        return nullptr;
    }
    return static_cast<DWORD*>(bitmap_->GetPixelBuffer()) + static_cast<size_t>(y) * bitmap_->Width() + x;
}

// Returns the pixel as stored, with blue in the low byte and alpha in the top one, unlike a GDI
// COLORREF. Outside the bitmap the answer is 0xFFFFFF.
COLORREF SRenderTarget_GDI::GetPixel(int x, int y) {
    DWORD* p = PixelAt(x, y);
    return p ? *p : 0xFFFFFF;
}

// Stores the value unchanged, so it must already be in the bitmap's layout and premultiplied. It
// returns the earlier pixel, or 0xFFFFFF when the point is outside and nothing is written.
COLORREF SRenderTarget_GDI::SetPixel(int x, int y, COLORREF pixel) {
    DWORD* p = PixelAt(x, y);
    if (!p) return 0xFFFFFF;
    DWORD old = *p;
    *p = pixel;
    bitmap_->ReleasePixelBuffer(bitmap_->GetPixelBuffer());
    return old;
}

}  // namespace LOOM
