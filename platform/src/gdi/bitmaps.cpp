// Bitmaps and DIB sections. Every bitmap keeps 32-bit pixels; monochrome bitmaps (icon masks,
// the memory DC's default bitmap) hold black and white in that form.
#include <windows.h>

#include <cmath>
#include <cstring>

#include "dc.h"

using namespace platform_gdi;

namespace {

HBITMAP EnterBitmap(const Ref<BitmapObject>& bmp) { return EnterNew<HBITMAP>(bmp); }

// One shared bitmap stands in for every zero-sized request to CreateBitmap and
// CreateCompatibleBitmap.
HBITMAP DefaultBitmapHandle() { return HandleOf<HBITMAP>(DefaultBitmap().get()); }

// BI_RGB at 32 bits already implies red, green and blue from the high byte down, so it needs no
// masks. Bit fields pass only when they spell out that same layout, since pixels are stored
// without conversion.
bool HasStandardMasks(const BITMAPINFO* pbmi) {
    if (pbmi->bmiHeader.biCompression == BI_RGB) return true;
    if (pbmi->bmiHeader.biCompression != BI_BITFIELDS) return false;
    DWORD masks[3];
    std::memcpy(masks, reinterpret_cast<const uint8_t*>(pbmi) + pbmi->bmiHeader.biSize, sizeof(masks));
    return masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
}

// The pixel of a DC under a logical point, or null outside the DC's pixels and clip.
uint32_t* PixelAt(const DcObject& dc, Canvas& canvas, int x, int y) {
    if (!CanvasOf(dc, canvas)) return nullptr;
    double px = x, py = y;
    cairo_matrix_t m = LogicalToSurface(dc);
    cairo_matrix_transform_point(&m, &px, &py);
    // Rounds down instead of towards zero: a point at -0.5 belongs to pixel -1, outside, where a
    // plain cast would give pixel 0.
    int sx = static_cast<int>(std::floor(px));
    int sy = static_cast<int>(std::floor(py));
    // CanvasOf starts the clip from the surface bounds, so this one test also keeps the address
    // below inside the pixel buffer.
    if (!canvas.clip.contains(sx, sy)) return nullptr;
    return canvas.row(sy) + sx;
}

}  // namespace

extern "C" {

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || (nBitCount != 1 && nBitCount != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (nWidth == 0 || nHeight == 0) return DefaultBitmapHandle();
    auto bmp = makeRef<BitmapObject>();
    if (!bmp->allocate(nWidth, nHeight)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // CanvasOf accepts only bitmaps that report 32 bits, so a monochrome bitmap selected into a
    // memory DC gives no canvas, although its pixels are stored as 32-bit values.
    bmp->reportedBitsPixel = static_cast<int>(nBitCount);
    if (lpBits && nBitCount == 32) {
        // Copied in one piece, alpha included, so lpBits must hold stride * height bytes laid out
        // like the bitmap's own rows.
        std::memcpy(bmp->bits, lpBits, static_cast<size_t>(bmp->stride) * bmp->height);
    } else if (lpBits) {
        // Monochrome rows are padded to 16 bits; a set bit is white.
        const auto* src = static_cast<const uint8_t*>(lpBits);
        // A width of 17 gives (17 + 15) / 16 = 2 words, so 4 bytes per row.
        size_t rowBytes = static_cast<size_t>((nWidth + 15) / 16) * 2;
        for (int y = 0; y < nHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bmp->bits + static_cast<size_t>(y) * bmp->stride);
            for (int x = 0; x < nWidth; ++x) {
                // The leftmost pixel is the highest bit: x = 9 reads byte 1 with mask 0x40.
                bool white = src[y * rowBytes + x / 8] & (0x80 >> (x % 8));
                row[x] = white ? 0x00FFFFFFu : 0;
            }
        }
    }
    return EnterBitmap(bmp);
}

// Compatible bitmaps take the screen's 32-bit format whatever the DC holds.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    if (!LookupDc(hdc)) return nullptr;
    if (cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (cx == 0 || cy == 0) return DefaultBitmapHandle();
    return CreateBitmap(cx, cy, 1, 32, nullptr);
}

// 32-bit top-down DIB sections (negative height) only; other layouts fail with
// ERROR_NOT_SUPPORTED.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset) {
    // Cleared before any check, so the caller sees null on every failure.
    if (ppvBits) *ppvBits = nullptr;
    if (!pbmi || pbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Malformed headers were refused above as invalid; what stops here is well formed but in a
    // layout this code does not store.
    if (h.biBitCount != 32 || h.biHeight > 0 || hSection || !HasStandardMasks(pbmi)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto bmp = makeRef<BitmapObject>();
    // The height is negated in 64 bits for the comparison because the lowest int has no positive
    // counterpart. Anything above 32767 is passed to allocate as 32768, so the 32-bit negation
    // runs only on values where it cannot overflow.
    if (!bmp->allocate(h.biWidth, -static_cast<int64_t>(h.biHeight) > 32767 ? 32768 : -h.biHeight)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bmp->dibSection = true;
    HBITMAP handle = EnterBitmap(bmp);
    // The caller gets the bitmap's own pixel memory, not a copy, so writes through it change the
    // bitmap directly.
    if (handle && ppvBits) *ppvBits = bmp->bits;
    return handle;
}

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
    Ref<BitmapObject> bmp = LookupAs<BitmapObject>(hbm);
    if (!LookupDc(hdc) || !bmp || !lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    // Without a buffer this is a query: the header is filled in and the height returned. The
    // positive biHeight describes a bottom-up image.
    if (!lpvBits) {
        h.biWidth = bmp->width;
        h.biHeight = bmp->height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(bmp->width * 4 * bmp->height);
        return bmp->height;
    }
    // Rows are copied byte for byte with no conversion, so depth and width must match the bitmap
    // exactly.
    if (h.biBitCount != 32 || h.biWidth != bmp->width || !bmp->bits) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // Only the sign of biHeight matters here; the number of lines comes from cLines and the
    // bitmap's height.
    bool bottomUp = h.biHeight > 0;
    int copied = 0;
    auto* out = static_cast<uint8_t*>(lpvBits);
    for (UINT i = 0; i < cLines; ++i) {
        // Scan line numbers count from the bottom for bottom-up requests.
        int64_t line = static_cast<int64_t>(start) + i;
        // Requests running past the last line are cut short, so the result can be smaller than
        // cLines.
        if (line >= bmp->height) break;
        int64_t srcRow = bottomUp ? bmp->height - 1 - line : line;
        // Output starts at the beginning of the buffer whatever `start` is.
        std::memcpy(out + static_cast<size_t>(i) * bmp->stride, bmp->bits + static_cast<size_t>(srcRow) * bmp->stride,
                    static_cast<size_t>(bmp->stride));
        ++copied;
    }
    return copied;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    Canvas canvas;
    uint32_t* p = PixelAt(*dc, canvas, x, y);
    if (!p) return CLR_INVALID;
    uint32_t v = *p;
    // Red and blue change places, as COLORREF keeps red in its low byte. The alpha byte is
    // dropped.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    Canvas canvas;
    // The store below replaces the whole pixel and leaves its alpha byte at 0.
    uint32_t* p = PixelAt(*dc, canvas, x, y);
    if (!p) return CLR_INVALID;
    *p = (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
    return color & 0xFFFFFF;
}

}  // extern "C"
