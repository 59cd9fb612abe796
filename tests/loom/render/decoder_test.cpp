/*
 * Runs the same images through four decoder plug-ins and checks frames, colours, delays, refusals
 * and memory charges. Most tests loop over kPlugins, make a factory and pass bytes to DecodeWith,
 * which loads them into an image, copies out its frames and releases it. The plug-ins differ in
 * the formats and animations they support, so the loops skip or expect different results by
 * plug-in name. The last test sets a resource budget around the decoding and checks when it runs
 * out.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "IImgDecoder.h"
#include "IRender.h"
#include "SResourceBudget.h"
#include "image_fixtures.h"

using namespace LOOM;
using namespace image_fixtures;

namespace {

struct Plugin {
    const char* name;
    BOOL (*create)(IImgDecoderFactory**);
    const wchar_t* description;
};

// The order matters: AnimationsByPlugin pairs this table with its expectations by index. The name
// "png" is also compared in the tests to leave out files that plug-in cannot read.
const Plugin kPlugins[] = {
    {"gdip", CreateImgDecoderFactoryGdip, L"gdi+"},
    {"wic", CreateImgDecoderFactoryWic, L"wic"},
    {"stb", CreateImgDecoderFactoryStb, L"stb"},
    {"png", CreateImgDecoderFactoryPng, L"apng"},
};

struct Decoded {
    int frames = 0;
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<int> delays;
};

// A failed load gives 0 frames, and the result then has empty lists. The checks inside still run
// in that case, so bad input also proves that the image reports no frames.
Decoded DecodeWith(IImgDecoderFactory* factory, std::vector<uint8_t> bytes) {
    Decoded out;
    IImgX* image = nullptr;
    EXPECT_TRUE(factory->CreateImgX(&image));
    out.frames = image->LoadFromMemory(bytes.data(), bytes.size());
    EXPECT_EQ(static_cast<UINT>(out.frames), image->GetFrameCount());
    for (int i = 0; i < out.frames; ++i) {
        IImgFrame* frame = image->GetFrame(static_cast<UINT>(i));
        UINT w = 0, h = 0;
        EXPECT_TRUE(frame->GetSize(&w, &h));
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        // The row length is w * 4 bytes and the whole buffer w * h * 4, with no padding between
        // rows. The null rectangle asks for the whole frame.
        EXPECT_TRUE(frame->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(px.data())));
        out.pixels.push_back(px);
        out.delays.push_back(frame->GetDelay());
    }
    // One past the last index must give null; for a failed load that is index 0.
    EXPECT_EQ(image->GetFrame(static_cast<UINT>(out.frames)), nullptr);
    // The frames are not released one by one. Their pixels were copied above, so nothing in the
    // result depends on the image any more.
    image->Release();
    return out;
}

std::vector<uint8_t> HalfWhitePng() { return MakePng(2, 1, {255, 255, 255, 128, 255, 0, 0, 255}); }

// The palette is black, red, green, blue, and the three frames fill the screen with entries 1, 2
// and 3. Their delays of 0, 5 and 20 are hundredths of a second.
std::vector<uint8_t> ThreeFrameGif() {
    return MakeGif(2, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255},
                   {{0, 0, 2, 2, {1, 1, 1, 1}, 0, 1, -1},
                    {0, 0, 2, 2, {2, 2, 2, 2}, 5, 1, -1},
                    {0, 0, 2, 2, {3, 3, 3, 3}, 20, 1, -1}});
}

// A red 2 x 2 frame, then a single blue pixel at the top left. The delays are fractions of a
// second: 25/100 and 5/10.
std::vector<uint8_t> TwoFrameApng() {
    return MakeApng(2, 2,
                    {{0, 0, 2, 2, Solid(2, 2, 255, 0, 0, 255), 25, 100, 0, 0},
                     {0, 0, 1, 1, Solid(1, 1, 0, 0, 255, 255), 5, 10, 0, 0}},
                    0);
}

}  // namespace

TEST(Decoders, EachPluginDescribesItself) {
    for (const Plugin& p : kPlugins) {
        IImgDecoderFactory* factory = nullptr;
        ASSERT_TRUE(p.create(&factory)) << p.name;
        EXPECT_STREQ(factory->GetDescription(), p.description);
        factory->Release();
    }
}

TEST(Decoders, StillImagesComeOutPremultipliedBgra) {
    for (const Plugin& p : kPlugins) {
        SCOPED_TRACE(p.name);
        IImgDecoderFactory* factory = nullptr;
        p.create(&factory);
        Decoded png = DecodeWith(factory, HalfWhitePng());
        ASSERT_EQ(png.frames, 1);
        // White at alpha 128 has each colour scaled by 128/255, so 255 becomes 128, or 0x80, in
        // all four bytes. The opaque red beside it is unchanged.
        EXPECT_EQ(png.pixels[0][0], 0x80808080u);
        EXPECT_EQ(png.pixels[0][1], 0xFFFF0000u);
        EXPECT_EQ(png.delays[0], 0);

        Decoded jpeg = DecodeWith(factory, MakeJpeg(8, 8, Solid(8, 8, 0, 0, 250, 255)));
        Decoded bmp = DecodeWith(factory, MakeBmp(2, 2, Solid(2, 2, 10, 20, 30, 255)));
        if (std::string(p.name) == "png") {
            // The animated-PNG plug-in reads PNG files only.
            EXPECT_EQ(jpeg.frames, 0);
            EXPECT_EQ(bmp.frames, 0);
            factory->Release();
            continue;
        }
        ASSERT_EQ(jpeg.frames, 1);
        // Index 27 is column 3 of row 3 in the 8 x 8 picture. JPEG is lossy, so blue need not come
        // back as exactly 250 and is tested against a lower limit.
        EXPECT_EQ(jpeg.pixels[0][27] >> 24, 0xFFu);
        EXPECT_GT(static_cast<int>(jpeg.pixels[0][27] & 0xFF), 235);
        ASSERT_EQ(bmp.frames, 1);
        // 10, 20, 30 in hexadecimal are 0A, 14, 1E, and the BMP pixel comes out opaque.
        EXPECT_EQ(bmp.pixels[0][3], 0xFF0A141Eu);
        factory->Release();
    }
}

TEST(Decoders, AJpegMissingComponentsDecodesTheSameEveryTime) {
    // The file keeps the scan of its first component alone, so the decoder has no data for the
    // others and must fill them in a fixed way.
    const auto partial = ScanFirstComponentOnly(MakeJpeg(16, 16, Solid(16, 16, 10, 200, 30, 255)));
    ASSERT_FALSE(partial.empty());
    for (const Plugin& p : kPlugins) {
        if (std::string(p.name) == "png") continue;
        SCOPED_TRACE(p.name);
        IImgDecoderFactory* factory = nullptr;
        p.create(&factory);
        Decoded first = DecodeWith(factory, partial);
        // A bright image of the same size in between leaves its buffers for the next decode.
        DecodeWith(factory, MakeJpeg(16, 16, Solid(16, 16, 250, 10, 250, 255)));
        Decoded again = DecodeWith(factory, partial);
        ASSERT_EQ(first.frames, 1);
        ASSERT_EQ(again.frames, 1);
        // Compares the two decodes with each other and not with a fixed colour: what matters is
        // that leftovers in memory do not show.
        EXPECT_EQ(first.pixels[0], again.pixels[0]);
        factory->Release();
    }
}

// The plug-ins report delays in different units. For 25/100 s gdip gives 250 milliseconds and png
// gives 25 hundredths, while wic and stb report 0. For the GIF, gdip turns 20 hundredths into 200
// but raises the delays of 0 and 5 to 100.
TEST(Decoders, AnimationsByPlugin) {
    struct Expect {
        const char* plugin;
        int gifFrames;
        std::vector<int> gifDelays;
        int apngFrames;
        std::vector<int> apngDelays;
    } expectations[] = {
        {"gdip", 3, {100, 100, 200}, 2, {250, 500}},
        {"wic", 3, {0, 0, 0}, 2, {0, 0}},
        {"stb", 1, {0}, 1, {0}},
        {"png", 0, {}, 2, {25, 50}},
    };
    for (size_t i = 0; i < 4; ++i) {
        const Plugin& p = kPlugins[i];
        const Expect& e = expectations[i];
        SCOPED_TRACE(p.name);
        IImgDecoderFactory* factory = nullptr;
        p.create(&factory);
        Decoded gif = DecodeWith(factory, ThreeFrameGif());
        EXPECT_EQ(gif.frames, e.gifFrames);
        EXPECT_EQ(gif.delays, e.gifDelays);
        // The third frame uses palette entry 3, blue. A plug-in that yields one frame has no such
        // index, hence the condition.
        if (gif.frames == 3) EXPECT_EQ(gif.pixels[2][0], 0xFF0000FFu);
        Decoded apng = DecodeWith(factory, TwoFrameApng());
        EXPECT_EQ(apng.frames, e.apngFrames);
        EXPECT_EQ(apng.delays, e.apngDelays);
        ASSERT_GE(apng.frames, 1);
        EXPECT_EQ(apng.pixels[0][3], 0xFFFF0000u);
        if (apng.frames == 2) {
            // The second frame covers one pixel, yet the result is a full canvas: blue at the top
            // left, and red from the first frame still at the bottom right.
            EXPECT_EQ(apng.pixels[1][0], 0xFF0000FFu);
            EXPECT_EQ(apng.pixels[1][3], 0xFFFF0000u);
        }
        factory->Release();
    }
}

TEST(Decoders, FramesRefuseWrongBuffersAndBadInputGivesNoFrames) {
    for (const Plugin& p : kPlugins) {
        SCOPED_TRACE(p.name);
        IImgDecoderFactory* factory = nullptr;
        p.create(&factory);
        IImgX* image = nullptr;
        factory->CreateImgX(&image);
        auto png = HalfWhitePng();
        ASSERT_EQ(image->LoadFromMemory(png.data(), png.size()), 1);
        std::vector<BYTE> buffer(8, 0xAB);
        // The 2 x 1 picture needs 8 bytes and 7 are offered, so the copy is refused and the first
        // byte keeps its fill value. The buffer really holds 8.
        EXPECT_FALSE(image->GetFrame(0)->CopyPixels(nullptr, 8, 7, buffer.data()));
        EXPECT_EQ(buffer[0], 0xAB);
        image->Release();

        std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
        EXPECT_EQ(DecodeWith(factory, truncated).frames, 0);
        EXPECT_EQ(DecodeWith(factory, {1, 2, 3}).frames, 0);
        factory->CreateImgX(&image);
        EXPECT_EQ(image->LoadFromFileW(L"/nonexistent/image.png"), 0);
        // 400 characters are more than MAX_PATH (260), so the narrow path must be refused without
        // overrunning a buffer of that size.
        std::string longPath(400, 'a');
        EXPECT_EQ(image->LoadFromFileA(longPath.c_str()), 0);
        image->Release();
        factory->Release();
    }
}

TEST(Decoders, ABmpThatDoesNotHoldItsHeaderPaletteOrPixelsGivesNoFrame) {
    const std::vector<uint8_t> twoColours = {0, 0, 0, 255, 0, 0};
    // The palette has two entries, black and red, so index 7 points outside it. The second file
    // differs only in using index 0 there, which shows that the index is what causes the refusal.
    const auto outsidePalette = MakeBmpRaw(40, 8, 2, 1, twoColours, {1, 7});
    const auto withinPalette = MakeBmpRaw(40, 8, 2, 1, twoColours, {1, 0});
    for (const Plugin& p : kPlugins) {
        if (std::string(p.name) == "png") continue;
        SCOPED_TRACE(p.name);
        IImgDecoderFactory* factory = nullptr;
        p.create(&factory);
        EXPECT_EQ(DecodeWith(factory, BmpHeaderCutShort()).frames, 0);
        EXPECT_EQ(DecodeWith(factory, outsidePalette).frames, 0);
        EXPECT_EQ(DecodeWith(factory, BmpOfAnOddDepthWithoutPixels()).frames, 0);
        Decoded good = DecodeWith(factory, withinPalette);
        ASSERT_EQ(good.frames, 1);
        EXPECT_EQ(good.pixels[0][0], 0xFFFF0000u);
        EXPECT_EQ(good.pixels[0][1], 0xFF000000u);
        factory->Release();
    }
}

TEST(Decoders, FilesLoadThroughWideAndNarrowPaths) {
    // The process id keeps test programs that run at the same time from sharing one file.
    std::string path = "/tmp/harlune_decoder_" + std::to_string(getpid()) + ".gif";
    ASSERT_TRUE(WriteFile(path, ThreeFrameGif()));
    for (const Plugin& p : kPlugins) {
        if (std::string(p.name) == "png") continue;
        IImgDecoderFactory* factory = nullptr;
        p.create(&factory);
        IImgX* image = nullptr;
        factory->CreateImgX(&image);
        // At least one frame, because stb reads the first frame of a GIF and the others read all
        // three.
        EXPECT_GE(image->LoadFromFileA(path.c_str()), 1) << p.name;
        image->Release();
        factory->Release();
    }
    std::remove(path.c_str());
}

namespace {

// An animated PNG of a 256 x 256 canvas (256 KiB a frame) holding 30 frames, the first the
// whole canvas and the others one pixel each, whose control chunk declares `declared`.
std::vector<uint8_t> ApngDeclaring(uint32_t declared) {
    std::vector<ApngFrame> frames = {{0, 0, 256, 256, Solid(256, 256, 9, 9, 9, 255), 1, 10, 0, 0}};
    for (int i = 1; i < 30; ++i) frames.push_back({0, 0, 1, 1, Solid(1, 1, 200, 0, 0, 255), 1, 10, 0, 0});
    auto apng = MakeApng(256, 256, frames, 0);
    // PNG stores numbers with the high byte first, and the frame count is the first field of the
    // acTL chunk. The frames themselves stay at 30, whatever is declared.
    PatchChunk(apng, "acTL", 0, {uint8_t(declared >> 24), uint8_t(declared >> 16), uint8_t(declared >> 8), uint8_t(declared)});
    return apng;
}

// 35 bytes: a 1 x 1 screen of two colours and one frame of 8192 x 8192 whose data stops short.
std::vector<uint8_t> GifFrameOverItsScreen() {
    const char bytes[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                         "\x2c\x00\x00\x00\x00\x00\x20\x00\x20\x00\x02\x02\x44\x01\x00;";
    // The data contains zero bytes, so its length comes from the array size, less the terminator
    // that the string literal adds.
    return std::vector<uint8_t>(bytes, bytes + sizeof bytes - 1);
}

}  // namespace

// Each frame is charged to the library being loaded before it is decoded: past the allowance
// the decode fails and the budget is spent, whatever the file's header said. Damage and
// excess work fail the image without spending the budget.
TEST(Decoders, EachFrameIsChargedBeforeItIsDecoded) {
    const std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255};
    // A small frame costs as much as its canvas: a 1 x 1 frame on a 256 x 256 screen is charged
    // 256 * 256 * 4 = 256 KiB. The APNG that declares one frame yields one and stays within the
    // budget, and the last two cases fail without spending it.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int frames;  // 0: refused
        bool spent;
    } cases[] = {
        {"GIF of 20 frames on a 256 x 256 screen",
         MakeGif(256, 256, palette, std::vector<GifFrame>(20, {0, 0, 1, 1, {1}, 2, 1, -1})), 0, true},
        {"APNG declaring 30 frames of 256 x 256", ApngDeclaring(30), 0, true},
        {"APNG declaring one of its 30 frames", ApngDeclaring(1), 1, false},
        {"GIF frame of 8192 x 8192 on a 1 x 1 screen", GifFrameOverItsScreen(), 0, false},
        {"progressive JPEG with 50,000 empty scans", WithEmptyScans(MakeProgressiveJpeg(512, 512, 0), 50000), 0, false},
    };
    for (const Plugin& p : kPlugins) {
        if (std::string(p.name) == "stb") continue;  // it decodes one frame; below
        IImgDecoderFactory* factory = nullptr;
        p.create(&factory);
        for (const Case& c : cases) {
            // The png plug-in would refuse the GIF and JPEG cases for their format, which says
            // nothing about charging, so files without the PNG signature are passed over.
            if (std::string(p.name) == "png" && std::memcmp(c.bytes.data(), "\x89PNG", 4) != 0) continue;
            SCOPED_TRACE(std::string(p.name) + ": " + c.what);

            SResourceBudget budget;
            // Nothing hands the budget to the decoder: the scope makes it the one charged while it
            // lives, so it has to be in place before DecodeWith runs.
            SResourceBudget::Scope charged(&budget);
            ASSERT_TRUE(budget.ChargeImage(4096, 4096 - 64, 1));  // leaves 1 MiB, four frames of 256 x 256
            EXPECT_EQ(DecodeWith(factory, c.bytes).frames, c.frames);
            EXPECT_EQ(budget.Spent(), c.spent);
            // Four frames were charged, the fifth refused.
            if (c.spent) {
                // The first charge is 4096 * 4032 * 4 = 66060288 bytes, and four frames of 262144
                // bring it to 67108864, exactly 64 MiB.
                EXPECT_NE(budget.Why().find("after 67108864 bytes"), std::string::npos) << budget.Why();
            }
        }
        factory->Release();
    }

    // A still image past what is left, through every plug-in.
    const auto png = MakePng(64, 64, Solid(64, 64, 1, 2, 3, 255));
    for (const Plugin& p : kPlugins) {
        SCOPED_TRACE(p.name);
        IImgDecoderFactory* factory = nullptr;
        p.create(&factory);
        SResourceBudget budget;
        SResourceBudget::Scope charged(&budget);
        ASSERT_TRUE(budget.ChargeImage(4096, 4096 - 1, 1));  // leaves 16 KiB, a 64 x 64 image is 16 KiB
        // This decode uses up exactly what is left, 64 * 64 * 4 = 16384 bytes, and must still
        // succeed: reaching the limit is allowed.
        EXPECT_EQ(DecodeWith(factory, png).frames, 1);
        // DecodeWith has released the first image by now, yet the second is refused, so releasing
        // an image does not give its charge back.
        EXPECT_EQ(DecodeWith(factory, png).frames, 0);
        EXPECT_TRUE(budget.Spent());
        factory->Release();
    }
}
