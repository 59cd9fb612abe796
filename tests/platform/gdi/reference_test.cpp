// Scenes compared with committed reference images. HARLUNE_UPDATE_REFERENCES=1 rewrites them.
#include <windows.h>

#include <platform/image_codec.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "surface_fixture.h"

using gdi_test::Surface;

namespace {

// Copies the pixels with alpha forced to 255. GDI drawing leaves alpha 0 where it paints, so a PNG
// of the raw pixels would be transparent there.
std::vector<uint8_t> Opaque(const Surface& s) {
    std::vector<uint8_t> out(static_cast<size_t>(s.width()) * s.height() * 4);
    for (int i = 0; i < s.width() * s.height(); ++i) {
        uint32_t p = s.bits()[i] | 0xFF000000u;
        std::memcpy(out.data() + i * 4, &p, 4);
    }
    return out;
}

// Writes the surface as the new reference in update mode, otherwise compares it with the stored
// one. The ASSERT macros return from this function alone, so tests call it as their last step.
void CompareWithReference(const Surface& s, const std::string& name) {
    const std::string path = std::string(HARLUNE_GDI_REFERENCE_DIR) + "/" + name;
    std::vector<uint8_t> actual = Opaque(s);
    const char* update = std::getenv("HARLUNE_UPDATE_REFERENCES");
    // Any value other than exactly "1" still compares.
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(platform::codec::WritePng(path, actual.data(), s.width(), s.height(), nullptr));
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << path << " is missing; run with HARLUNE_UPDATE_REFERENCES=1 to make it";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    platform::codec::Image expected;
    ASSERT_TRUE(platform::codec::DecodePng(bytes.data(), bytes.size(), expected, nullptr));
    // The sizes must match first, as the loop below indexes the reference by the size of the
    // actual image.
    ASSERT_EQ(expected.width, s.width());
    ASSERT_EQ(expected.height, s.height());
    const std::vector<uint8_t>& want = expected.frames[0].pixels;
    // Rendering may differ by a rounding here and there, never in shape.
    int far = 0;
    for (size_t i = 0; i < actual.size(); i += 4) {
        int worst = 0;
        // Three colour bytes are compared; alpha is left out because Opaque made it constant.
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(actual[i + c] - want[i + c]));
        // A pixel counts once, by its worst channel, when that is off by more than 40.
        if (worst > 40) ++far;
    }
    // Half a percent may be off: 80 pixels of the 160 by 100 shapes, 144 of the 240 by 120 text.
    EXPECT_LE(far, s.width() * s.height() / 200) << name << ": " << far << " pixels differ";
}

}  // namespace

TEST(ReferenceImages, Shapes) {
    Surface s(160, 100, 0xFFFFFFFF);
    HDC dc = s.dc();
    HBRUSH blue = CreateSolidBrush(RGB(40, 90, 200));
    HPEN red = CreatePen(PS_SOLID, 3, RGB(200, 30, 30));
    HPEN dash = CreatePen(PS_DASHDOT, 1, RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    HGDIOBJ oldPen = SelectObject(dc, red);
    Ellipse(dc, 10, 10, 70, 60);
    RoundRect(dc, 80, 10, 150, 60, 20, 20);
    SelectObject(dc, dash);
    // Leaves the white surface showing through the gaps of the dash-dot line.
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 10, 70, nullptr);
    LineTo(dc, 150, 70);
    TRIVERTEX v[2] = {{10, 78, 0xFF00, 0x8000, 0, 0xFF00}, {150, 95, 0, 0x4000, 0xFF00, 0xFF00}};
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
    // The old objects go back first, so that none of the created ones is still selected when
    // deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(blue);
    DeleteObject(red);
    DeleteObject(dash);
    CompareWithReference(s, "shapes.png");
}

TEST(ReferenceImages, Text) {
    Surface s(240, 120, 0xFFFFFFFF);
    LOGFONTW lf{};
    lf.lfHeight = -15;
    wcscpy(lf.lfFaceName, L"Helvetica");
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(s.dc(), font);
    SetBkMode(s.dc(), TRANSPARENT);
    SetTextColor(s.dc(), RGB(20, 20, 20));
    RECT r{4, 2, 236, 118};
    // Length -1 means the text ends at its null. The scripts call for glyphs from several fonts
    // and right-to-left layout, "&f" draws an underlined f, and the last line has to wrap.
    DrawTextW(s.dc(), L"Connect to the &fastest server\n简体中文 登录 · ภาษาไทย\nالعربية · Русский вход\n"
                      L"A long line that wraps at word boundaries inside the box",
              -1, &r, DT_WORDBREAK);
    SelectObject(s.dc(), old);
    DeleteObject(font);
    CompareWithReference(s, "text.png");
}
