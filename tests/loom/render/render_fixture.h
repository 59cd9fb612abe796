// A GDI render factory with the GDI+ decoders and a render target to draw into.
#pragma once

#include <gtest/gtest.h>

#include "IImgDecoder.h"
#include "IRender.h"

namespace render_test {

// Gives a test its own GDI render factory, with GDI+ image decoders plugged in, and one render
// target whose bitmap the helpers read and write as plain 32-bit pixels. SetUp makes only the
// factory, so a test calls Target before Pixel, TargetBitmap, Fill or Count, which use target_
// unchecked. A second Target call releases the first target, and TearDown releases the last one
// before the factory.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LOOM::CreateRenderFactoryGdi(&factory_));
        LOOM::IImgDecoderFactory* decoders = nullptr;
        ASSERT_TRUE(LOOM::CreateImgDecoderFactoryGdip(&decoders));
        factory_->SetImgDecoderFactory(decoders);
        decoders->Release();
    }
    void TearDown() override {
        if (target_) target_->Release();
        factory_->Release();
    }

    LOOM::IRenderTarget* Target(int width, int height) {
        if (target_) target_->Release();
        // Cleared before the call so that a failed creation cannot leave TearDown a pointer it
        // would release twice.
        target_ = nullptr;
        EXPECT_TRUE(factory_->CreateRenderTarget(&target_, width, height));
        return target_;
    }
    uint32_t Pixel(int x, int y) { return static_cast<uint32_t>(target_->GetPixel(x, y)); }
    LOOM::IBitmap* TargetBitmap() {
        return static_cast<LOOM::IBitmap*>(target_->GetCurrentObject(LOOM::OT_BITMAP));
    }
    void Fill(uint32_t pixel) {
        LOOM::IBitmap* b = TargetBitmap();
        auto* p = static_cast<uint32_t*>(b->GetPixelBuffer());
        for (UINT i = 0; i < b->Width() * b->Height(); ++i) p[i] = pixel;
    }
    int Count(uint32_t pixel) {
        LOOM::IBitmap* b = TargetBitmap();
        auto* p = static_cast<const uint32_t*>(b->GetPixelBits());
        int n = 0;
        for (UINT i = 0; i < b->Width() * b->Height(); ++i) n += p[i] == pixel;
        return n;
    }
    // The caller owns the returned bitmap and must release it; pixels holds w * h values, row by
    // row.
    LOOM::IBitmap* Bitmap(int w, int h, const uint32_t* pixels) {
        LOOM::IBitmap* bmp = nullptr;
        EXPECT_TRUE(factory_->CreateBitmap(&bmp));
        EXPECT_EQ(bmp->Create(w, h, pixels), S_OK);
        return bmp;
    }

    LOOM::IRenderFactory* factory_ = nullptr;
    LOOM::IRenderTarget* target_ = nullptr;
};

}  // namespace render_test
