// Icons and cursors as pairs of bitmaps. A colour bitmap with alpha is blended (its colour is
// straight, not premultiplied, as icon files store it); otherwise the mask is ANDed onto the
// destination and the colour XORed over it.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include <platform/gdi_surface.h>

#include "dc.h"
#include "paint.h"

using namespace platform_gdi;

namespace {

// Rounds v / 255 to the nearest whole number without a division, for products of two bytes. With
// 200 * 100 = 20000: adding 128 gives 20128, 20128 >> 8 is 78, and (20128 + 78) >> 8 is 78, as
// 78.43 rounds.
inline uint32_t Div255(uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Copies the pixels as one block of source stride times height, so it relies on allocate giving
// the same stride for the same width. Null when allocate fails. The copy's dibSection stays false.
Ref<BitmapObject> CopyBitmap(const BitmapObject& src) {
    auto copy = makeRef<BitmapObject>();
    if (!copy->allocate(src.width, src.height)) return Ref<BitmapObject>();
    copy->reportedBitsPixel = src.reportedBitsPixel;
    std::memcpy(copy->bits, src.bits, static_cast<size_t>(src.stride) * src.height);
    return copy;
}

// A null bitmap, as the colour of a monochrome icon is, comes back as a null handle. Otherwise the
// caller gets a new handle of its own to delete.
HBITMAP EnterCopy(const Ref<BitmapObject>& bmp) {
    if (!bmp) return nullptr;
    Ref<BitmapObject> copy = CopyBitmap(*bmp);
    if (!copy) return nullptr;
    return EnterNew<HBITMAP>(copy);
}

// One pixel with a non-zero top byte is enough to have the whole icon blended. A bitmap whose top
// bytes are all 0 counts as having no alpha and is drawn through the mask instead. Monochrome
// bitmaps are ruled out by reportedBitsPixel, since they too are stored as 32-bit pixels.
bool HasAlpha(const BitmapObject& bmp) {
    if (bmp.reportedBitsPixel != 32) return false;
    for (int y = 0; y < bmp.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bmp.bits + static_cast<size_t>(y) * bmp.stride);
        for (int x = 0; x < bmp.width; ++x) {
            if (row[x] >> 24) return true;
        }
    }
    return false;
}

// Does no bounds check: the caller keeps x and y inside the bitmap.
inline uint32_t PixelOf(const BitmapObject& bmp, int x, int y) {
    return reinterpret_cast<const uint32_t*>(bmp.bits + static_cast<size_t>(y) * bmp.stride)[x];
}

}  // namespace

extern "C" {

HICON CreateIconIndirect(PICONINFO piconinfo) {
    if (!piconinfo || !piconinfo->hbmMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Ref<BitmapObject> mask = LookupAs<BitmapObject>(piconinfo->hbmMask);
    Ref<BitmapObject> color = piconinfo->hbmColor ? LookupAs<BitmapObject>(piconinfo->hbmColor) : Ref<BitmapObject>();
    // A colour handle that was given but does not resolve is an error; only a null hbmColor makes
    // a monochrome icon.
    if (!mask || !mask->bits || (piconinfo->hbmColor && (!color || !color->bits))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto icon = makeRef<IconObject>();
    icon->isIcon = piconinfo->fIcon;
    // The icon holds its own copies, so the caller may change or delete its bitmaps afterwards.
    icon->mask = CopyBitmap(*mask);
    if (color) icon->color = CopyBitmap(*color);
    if (!icon->mask || (color && !icon->color)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const int width = mask->width;
    // Without a colour bitmap the mask holds two halves, the AND half above the XOR half: a 32 x
    // 64 mask makes a 32 x 32 icon, whose centre is (16, 16).
    const int height = color ? mask->height : mask->height / 2;
    // Only a cursor keeps the hotspot it was given; an icon gets its centre.
    icon->hotX = piconinfo->fIcon ? static_cast<DWORD>(width / 2) : piconinfo->xHotspot;
    icon->hotY = piconinfo->fIcon ? static_cast<DWORD>(height / 2) : piconinfo->yHotspot;
    return EnterNew<HICON>(icon);
}

BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
    Ref<IconObject> icon = LookupAs<IconObject>(hIcon);
    if (!icon || !piconinfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    piconinfo->fIcon = icon->isIcon;
    piconinfo->xHotspot = icon->hotX;
    piconinfo->yHotspot = icon->hotY;
    piconinfo->hbmMask = EnterCopy(icon->mask);
    piconinfo->hbmColor = EnterCopy(icon->color);
    return piconinfo->hbmMask != nullptr;
}

BOOL DestroyIcon(HICON hIcon) {
    Ref<IconObject> icon = LookupAs<IconObject>(hIcon);
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reports success but leaves the handle in the table, so a shared icon can still be drawn.
    if (icon->shared) return TRUE;
    RemoveObject(hIcon);
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
    Ref<DcObject> dc = LookupDc(hdc);
    Ref<IconObject> icon = LookupAs<IconObject>(hIcon);
    // DI_NORMAL is DI_MASK and DI_IMAGE together, so either flag alone passes.
    if (!dc || !icon || !(diFlags & DI_NORMAL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const BitmapObject& mask = *icon->mask;
    const BitmapObject* color = icon->color.get();
    const int w = mask.width;
    const int h = color ? mask.height : mask.height / 2;
    if (w <= 0 || h <= 0) return FALSE;
    if (cxWidth <= 0) cxWidth = w;
    if (cyWidth <= 0) cyWidth = h;
    Canvas canvas;
    // With no canvas to draw on, the call still counts as a success.
    if (!CanvasOf(*dc, canvas)) return TRUE;
    int dx, dy;
    // Scaling or rotating transforms are refused; a plain shift leaves dx and dy to move the
    // logical position onto the surface.
    if (!IsIntegerTranslation(LogicalToSurface(*dc), &dx, &dy)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const bool blend = color && (diFlags & DI_IMAGE) && HasAlpha(*color);
    const int left = xLeft + dx, top = yTop + dy;
    ForEachSpan(canvas, Region(RECT{left, top, left + cxWidth, top + cyWidth}), [&](int y, int x1, int x2) {
        uint32_t* row = canvas.row(y);
        // Picks the nearest source row: a 32-row icon drawn 16 high takes source row 10 for row 5.
        // The product is formed in 64 bits so it can't overflow. Clipping only narrows the spans,
        // so y - top stays below cyWidth and sy below h.
        const int sy = static_cast<int>(static_cast<int64_t>(y - top) * h / cyWidth);
        for (int x = x1; x < x2; ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x - left) * w / cxWidth);
            if (blend) {
                uint32_t s = PixelOf(*color, sx, sy);
                uint32_t a = s >> 24;
                uint32_t d = row[x];
                uint32_t out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    // Colour 200 at alpha 128 over 100 gives 100 + 50 = 150. The min stops a sum
                    // of two rounded parts from spilling into the next channel.
                    uint32_t sc = Div255(((s >> shift) & 0xFF) * a);
                    out |= std::min<uint32_t>(255, sc + Div255(((d >> shift) & 0xFF) * (255 - a))) << shift;
                }
                out |= std::min<uint32_t>(255, a + Div255((d >> 24) * (255 - a))) << 24;
                row[x] = out;
                continue;
            }
            uint32_t d = row[x];
            // White in the mask keeps the destination and black clears it; the OR keeps the
            // destination's alpha byte through the AND.
            if (diFlags & DI_MASK) d &= PixelOf(mask, sx, sy) | 0xFF000000u;
            if (diFlags & DI_IMAGE) {
                // The XOR half starts h rows down in a monochrome mask. A white pixel there
                // inverts the destination where the AND half is white too.
                uint32_t c = color ? PixelOf(*color, sx, sy) : PixelOf(mask, sx, sy + h);
                d ^= c & 0x00FFFFFFu;
            }
            row[x] = d;
        }
    });
    return TRUE;
}

}  // extern "C"

namespace platform {

void MarkIconShared(HICON icon) {
    // A handle that does not resolve is ignored.
    if (Ref<IconObject> object = LookupAs<IconObject>(icon)) object->shared = true;
}

}  // namespace platform
