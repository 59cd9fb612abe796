// The system's stock icons: drawn, at the size asked for, shared like the system's.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Measures the colour bitmap, or the mask when the icon has none. GetIconInfo hands out copies of
// both bitmaps that the caller owns, so they are deleted here; a failure gives 0 x 0, which
// matches none of the sizes the tests expect.
SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return SIZE{0, 0};
    BITMAP bm{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// The icon drawn on white: the mean colour of the pixels it changed, and how many it changed.
struct Drawn {
    // Stays 0 when drawing failed or left the surface white; the means below are then 0 as well,
    // not a division by zero.
    int changed = 0;
    int red = 0, green = 0, blue = 0;
};

Drawn DrawOnWhite(HICON icon, int side) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    auto* px = static_cast<uint32_t*>(bits);
    // Rows of 32-bit pixels need no padding, so the surface is exactly side * side values.
    std::fill(px, px + side * side, 0xFFFFFFFFu);
    Drawn out;
    if (DrawIconEx(dc, 0, 0, icon, side, side, 0, nullptr, DI_NORMAL)) {
        long r = 0, g = 0, b = 0;
        for (int i = 0; i < side * side; ++i) {
            // The top byte is left out of the comparison because it is no part of the colour. A
            // pixel the icon itself paints pure white counts as unchanged.
            if ((px[i] & 0xFFFFFF) == 0xFFFFFF) continue;
            ++out.changed;
            r += (px[i] >> 16) & 0xFF;
            g += (px[i] >> 8) & 0xFF;
            b += px[i] & 0xFF;
        }
        if (out.changed) {
            out.red = static_cast<int>(r / out.changed);
            out.green = static_cast<int>(g / out.changed);
            out.blue = static_cast<int>(b / out.changed);
        }
    }
    // The bitmap has to leave the device context before it can be deleted, and `bits` goes with
    // it, so the sums are taken first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return out;
}

TEST(StockIcons, EachMessageBoxIconIsDrawnInItsOwnColour) {
    struct Case {
        LPCWSTR id;
        const char* name;
        bool (*colour)(const Drawn&);
    } cases[] = {
        {IDI_EXCLAMATION, "warning", [](const Drawn& d) { return d.red > 150 && d.green > 100 && d.blue < 100; }},
        {IDI_HAND, "error", [](const Drawn& d) { return d.red > d.green + 60 && d.red > d.blue + 60; }},
        {IDI_ASTERISK, "information", [](const Drawn& d) { return d.blue > d.red + 60; }},
        {IDI_QUESTION, "question", [](const Drawn& d) { return d.blue > d.red + 60; }},
    };
    for (const Case& c : cases) {
        HICON icon = LoadIconW(nullptr, c.id);
        ASSERT_NE(icon, nullptr) << c.name;
        EXPECT_EQ(IconSize(icon).cx, GetSystemMetrics(SM_CXICON)) << c.name;
        const Drawn drawn = DrawOnWhite(icon, 32);
        // More than 341 of the 1024 pixels must differ from white, so a thin outline or an empty
        // icon fails even if its mean colour would pass.
        EXPECT_GT(drawn.changed, 32 * 32 / 3) << c.name << ": the icon draws next to nothing";
        EXPECT_TRUE(c.colour(drawn)) << c.name << " drawn as " << drawn.red << "," << drawn.green << "," << drawn.blue;
    }
}

TEST(StockIcons, SizesAskedForAreDrawnAndIconsAreShared) {
    for (int side : {16, 24, 32, 48, 72, 256}) {
        HICON icon = static_cast<HICON>(LoadImageW(nullptr, IDI_HAND, IMAGE_ICON, side, side, 0));
        ASSERT_NE(icon, nullptr) << side;
        EXPECT_EQ(IconSize(icon).cx, side);
        EXPECT_EQ(IconSize(icon).cy, side);
    }
    HICON first = LoadIconW(nullptr, IDI_QUESTION);
    // Equal handles show that the second load gave out the same icon, not a copy.
    EXPECT_EQ(first, LoadIconW(nullptr, IDI_QUESTION));
    // A shared icon outlives DestroyIcon, as the system's do.
    EXPECT_TRUE(DestroyIcon(first));
    EXPECT_GT(DrawOnWhite(first, 32).changed, 0);
    // Cleared first, so that the code read below can only come from the load that fails.
    SetLastError(0);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(32600)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace
