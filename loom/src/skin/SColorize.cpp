/*
 * Recolours pixels, single colours and whole bitmaps towards a target's hue and saturation while
 * keeping their own lightness and alpha. A ColorizeTarget is worked out once from the target
 * colour; RecolourStraight then takes the lightness of each input, builds a new colour through
 * HlsToRgb and mixes it in by the target's strength. ColorizePixel wraps this for premultiplied
 * pixels with blue in the low byte, ColorizeColor for COLORREF values with red there.
 * ColorizeBitmap applies ColorizePixel in place and remembers recent results.
 */
#include "SColorize.h"

#include <algorithm>
#include <vector>

#include "IRender.h"

namespace LOOM {

namespace {

// Hue is in degrees. HlsToRgb passes values from -120 to 480, so a single turn either way brings
// them into range.
double HueToRgb(double m1, double m2, double h) {
    if (h > 360) h -= 360;
    if (h < 0) h += 360;
    if (h < 60) return m1 + (m2 - m1) * h / 60;
    if (h < 180) return m2;
    if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
    return m1;
}

BYTE Channel(DWORD value, int shift) { return static_cast<BYTE>(value >> shift); }

// A direct-mapped memory of recent pixels and their results: bitmaps repeat few colours, and
// unlike a growing map it costs nothing to set up and little when every pixel differs.
class PixelCache {
public:
    PixelCache() : keys_(kSize, 0), values_(kSize, 0), valid_(kSize, 0) {}

    // The stored key is compared as well, because different pixels can share a slot.
    bool Find(DWORD key, DWORD& value) const {
        size_t slot = Slot(key);
        if (!valid_[slot] || keys_[slot] != key) return false;
        value = values_[slot];
        return true;
    }
    // A colliding pixel simply replaces the older one, which costs a recalculation later but never
    // a wrong result.
    void Store(DWORD key, DWORD value) {
        size_t slot = Slot(key);
        keys_[slot] = key;
        values_[slot] = value;
        valid_[slot] = 1;
    }

private:
    static constexpr size_t kSize = 4096;
    // The product wraps at 32 bits and the shift leaves its top 12, giving 0 to 4095. The shift
    // must change together with kSize.
    static size_t Slot(DWORD key) { return (key * 2654435761u) >> 20; }

    std::vector<DWORD> keys_;
    std::vector<DWORD> values_;
    // Tells an empty slot from one holding pixel 0, as the keys start out as zero.
    std::vector<char> valid_;
};

}  // namespace

// Packs hue, lightness and saturation as 0xHHSSLL, each from 0 to 255, with red at hue 0, green at
// 85 and blue at 170. Greys get saturation 0 and a hue of 170 that HlsToRgb ignores.
DWORD RgbToHls(BYTE red, BYTE green, BYTE blue) {
    int r = red, g = green, b = blue;
    int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    int l = ((mx + mn + 1) * 255) / 510;
    int h = 170, s = 0;
    if (mx != mn) {
        int range = mx - mn, sum = mx + mn;
        // Neither divisor can be zero: the channels differ, so their sum lies between 1 and 509.
        s = l <= 127 ? (range * 255 + sum / 2) / sum : (range * 255 + (510 - sum) / 2) / (510 - sum);
        int dr = ((mx - r) * 42 + range / 2) / range;
        int dg = ((mx - g) * 42 + range / 2) / range;
        int db = ((mx - b) * 42 + range / 2) / range;
        if (r == mx) {
            h = db - dg;
        } else if (g == mx) {
            h = 85 + dr - db;
        } else {
            h = 170 + dg - dr;
        }
    }
    // Hue can be negative when red is largest, and the cast to a byte wraps it: (255, 0, 128)
    // gives 21 - 42 = -21, stored as 235.
    return (static_cast<DWORD>(static_cast<BYTE>(h)) << 16) | (static_cast<DWORD>(s) << 8) | static_cast<DWORD>(l);
}

DWORD HlsToRgb(DWORD hls) {
    int hue = Channel(hls, 16), saturation = Channel(hls, 8), lightness = Channel(hls, 0);
    double l = lightness / 255.0, s = saturation / 255.0;
    double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    int r, g, b;
    if (saturation == 0) {
        r = g = b = static_cast<int>(l * 255);
    } else {
        double m1 = 2 * l - m2, h = hue * 360.0 / 255.0;
        r = static_cast<int>(255 * HueToRgb(m1, m2, h + 120));
        g = static_cast<int>(255 * HueToRgb(m1, m2, h));
        b = static_cast<int>(255 * HueToRgb(m1, m2, h - 120));
    }
    auto clampByte = [](int v) { return static_cast<DWORD>(std::clamp(v, 0, 255)); };
    return (clampByte(r) << 16) | (clampByte(g) << 8) | clampByte(b);
}

ColorizeTarget::ColorizeTarget(COLORREF colour) {
    DWORD hls = RgbToHls(Channel(colour, 0), Channel(colour, 8), Channel(colour, 16));
    hue = Channel(hls, 16);
    saturation = Channel(hls, 8);
    BYTE alpha = Channel(colour, 24);
    // Scales alpha to 256 so that mixing can shift instead of divide: 255 becomes 256 and 128
    // stays 128. A target without alpha gets 204, about 80 percent.
    strength = alpha != 0 ? 256 * alpha / 255 : 204;
}

namespace {

// The recolouring of straight (not premultiplied) channels.
void RecolourStraight(int& red, int& green, int& blue, const ColorizeTarget& t) {
    // Channels must already be within 0 to 255, as RgbToHls takes bytes. Partial strength uses
    // weighted brightness instead of HLS lightness; the weights add up to 1024, so white stays
    // 255.
    int lightness = t.strength == 256 ? Channel(RgbToHls(red, green, blue), 0) : (blue * 117 + green * 601 + red * 306) >> 10;
    DWORD n = HlsToRgb((static_cast<DWORD>(t.hue) << 16) | (static_cast<DWORD>(t.saturation) << 8) |
                       static_cast<DWORD>(lightness));
    int nr = Channel(n, 16), ng = Channel(n, 8), nb = Channel(n, 0);
    if (t.strength == 256) {
        red = nr, green = ng, blue = nb;
        return;
    }
    // The two weights add up to 256: at strength 128, an old 100 and a new 200 give 150.
    red = (red * (256 - t.strength) + nr * t.strength) >> 8;
    green = (green * (256 - t.strength) + ng * t.strength) >> 8;
    blue = (blue * (256 - t.strength) + nb * t.strength) >> 8;
}

}  // namespace

DWORD ColorizePixel(DWORD pixel, const ColorizeTarget& target) {
    int alpha = Channel(pixel, 24);
    // Leaves fully transparent pixels alone and keeps the divisions below from dividing by zero.
    if (alpha == 0) return pixel;
    int blue = Channel(pixel, 0), green = Channel(pixel, 8), red = Channel(pixel, 16);
    if (alpha < 255) {
        // Channels above the alpha are not valid premultiplied data; they saturate.
        blue = std::min(blue * 255 / alpha, 255);
        green = std::min(green * 255 / alpha, 255);
        red = std::min(red * 255 / alpha, 255);
    }
    RecolourStraight(red, green, blue, target);
    if (alpha < 255) {
        // Premultiplies again, which keeps every channel at or below alpha. Both steps round down,
        // so a channel of 64 at alpha 128 becomes 127 and would return as 63.
        blue = blue * alpha / 255;
        green = green * alpha / 255;
        red = red * alpha / 255;
    }
    return (static_cast<DWORD>(alpha) << 24) | (static_cast<DWORD>(red) << 16) | (static_cast<DWORD>(green) << 8) |
           static_cast<DWORD>(blue);
}

// Alpha 0 means different things in the two arguments: such a colour is returned unchanged, while
// such a target still applies at the default strength.
COLORREF ColorizeColor(COLORREF colour, COLORREF target) {
    // A colour value is not premultiplied: only its colour channels change.
    if (Channel(colour, 24) == 0) return colour;
    int red = Channel(colour, 0), green = Channel(colour, 8), blue = Channel(colour, 16);
    RecolourStraight(red, green, blue, ColorizeTarget(target));
    return (colour & 0xFF000000u) | (static_cast<DWORD>(blue) << 16) | (static_cast<DWORD>(green) << 8) |
           static_cast<DWORD>(red);
}

BOOL ColorizeBitmap(IBitmap* bitmap, COLORREF target) {
    if (!bitmap) return FALSE;
    void* buffer = bitmap->GetPixelBuffer();
    if (!buffer) return FALSE;
    auto* pixels = static_cast<DWORD*>(buffer);
    // Treats the rows as one unbroken run of 32-bit pixels. Widening before the multiplication
    // avoids int overflow.
    size_t count = static_cast<size_t>(bitmap->Width()) * bitmap->Height();
    ColorizeTarget t(target);
    // Results depend on the target but the keys do not include it, so a cache must not be shared
    // between targets.
    PixelCache cache;
    for (size_t i = 0; i < count; ++i) {
        DWORD before = pixels[i], after = 0;
        if (!cache.Find(before, after)) {
            after = ColorizePixel(before, t);
            cache.Store(before, after);
        }
        pixels[i] = after;
    }
    bitmap->ReleasePixelBuffer(buffer);
    return TRUE;
}

}  // namespace LOOM
