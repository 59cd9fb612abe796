// Skins drawn into bitmaps: a GDI render target over a light background, bitmaps made from a
// pixel function, skins made with attributes, and the comparison with a reference image.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "IRender.h"
#include "SRefPtr.h"
#include "reference_image.h"

namespace skin_test {

using Attrs = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// Opaque, with three equal colour bytes, so the value is the same premultiplied or not and with
// red and blue exchanged.
constexpr uint32_t kBackground = 0xFFF0F0F0;

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LOOM::CreateRenderFactoryGdi(&factory_)); }
    // Bitmaps and target go before the factory that made them. The target is null in tests that
    // never call Canvas.
    void TearDown() override {
        for (LOOM::IBitmap* b : bitmaps_) b->Release();
        if (target_) target_->Release();
        factory_->Release();
    }

    // A new target filled with the colour (premultiplied pixel).
    LOOM::IRenderTarget* Canvas(int width, int height, uint32_t fill = kBackground) {
        // Pointers from an earlier Canvas call end here. The field is cleared before the new
        // target is made, so a failed creation leaves no released pointer for TearDown.
        if (target_) target_->Release();
        target_ = nullptr;
        EXPECT_TRUE(factory_->CreateRenderTarget(&target_, width, height));
        LOOM::IBitmap* b = TargetBitmap();
        auto* p = static_cast<uint32_t*>(b->GetPixelBuffer());
        // Pixels are treated as one run of width times height values, with no padding between
        // rows.
        for (UINT i = 0; i < b->Width() * b->Height(); ++i) p[i] = fill;
        b->ReleasePixelBuffer(p);
        return target_;
    }
    // The pointer is borrowed from the target: callers do not release it, and it must not be used
    // after the next Canvas call.
    LOOM::IBitmap* TargetBitmap() { return static_cast<LOOM::IBitmap*>(target_->GetCurrentObject(LOOM::OT_BITMAP)); }
    uint32_t Pixel(int x, int y) { return static_cast<uint32_t>(target_->GetPixel(x, y)); }
    std::vector<uint32_t> Pixels() {
        LOOM::IBitmap* b = TargetBitmap();
        auto* p = static_cast<const uint32_t*>(b->GetPixelBits());
        // A copy, so it can still be compared after the target is gone.
        return std::vector<uint32_t>(p, p + b->Width() * b->Height());
    }

    // A bitmap of premultiplied pixels; the fixture keeps it alive.
    LOOM::IBitmap* MakeBitmap(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
        // Widened before multiplying, so a large size does not overflow int. Rows follow each
        // other: in a bitmap 3 wide, (1, 1) is element 4.
        std::vector<uint32_t> px(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) px[static_cast<size_t>(y) * width + x] = pixel(x, y);
        }
        LOOM::IBitmap* bmp = nullptr;
        EXPECT_TRUE(factory_->CreateBitmap(&bmp));
        EXPECT_EQ(bmp->Create(width, height, px.data()), S_OK);
        // The list holds the creation reference until TearDown, so a test must not release the
        // bitmap itself.
        bitmaps_.push_back(bmp);
        return bmp;
    }

    // A skin of class T with the attributes applied (each must succeed).
    template <class T>
    LOOM::SRefPtr<T> Make(const Attrs& attrs = {}) {
        LOOM::SRefPtr<T> skin;
        skin.Attach(new T());
        // Applied in the order given. A refused attribute fails the test, but the ones after it
        // are still applied.
        for (const auto& a : attrs) {
            EXPECT_TRUE(SUCCEEDED(skin->ApplyAttribute(a.first, a.second, TRUE))) << "attribute " << a.first;
        }
        return skin;
    }

    void CompareWithReference(const std::string& name) {
        LOOM::IBitmap* b = TargetBitmap();
        // The namespace is needed: the plain name would find this member instead of the shared
        // function.
        loom_test::CompareWithReference(static_cast<const uint32_t*>(b->GetPixelBits()), static_cast<int>(b->Width()),
                                        static_cast<int>(b->Height()),
                                        std::string(HARLUNE_SKIN_REFERENCE_DIR) + "/" + name);
    }

    LOOM::IRenderFactory* factory_ = nullptr;
    LOOM::IRenderTarget* target_ = nullptr;
    std::vector<LOOM::IBitmap*> bitmaps_;
};

inline RECT R(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }
inline bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b); }

}  // namespace skin_test
