// What one resource library may build in all: image sizes read from headers before decoding,
// the budget's sums, and a system library past a bound refused whole.
#include <platform/image_codec.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageHeader.h"
#include "ResourceLoaders.h"
#include "SMessageBoxImpl.h"
#include "SResourceBudget.h"
#include "SLog.h"
#include "SRicheditMenuDef.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"
#include "app_fixture.h"
#include "image_fixtures.h"
#include "memory_provider.h"

namespace app_test {
namespace {

using LOOM::SResourceBudget;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives the empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of the platform's writers (PNG or BMP), as bytes.
std::string Written(bool png, int width, int height) {
    // The process id keeps test processes that run side by side from writing the same file.
    const std::string path = "/tmp/harlune-budget-" + std::to_string(getpid()) + (png ? ".png" : ".bmp");
    // Four bytes a pixel. The cast comes first, so the product is formed in size_t and not in int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0x80);
    std::string error;
    const bool ok = png ? platform::codec::WritePng(path, pixels.data(), width, height, &error)
                        : platform::codec::WriteBmp(path, pixels.data(), width, height, &error);
    EXPECT_TRUE(ok) << error;
    // The bytes are read before the file is removed, so nothing stays on disk.
    std::string bytes = ReadAll(path);
    std::remove(path.c_str());
    return bytes;
}

// Two bytes, low one first, for values up to 65535: 300 is 0x012C and gives 2C 01.
std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A GIF whose canvas is width x height, with `frames` images of one pixel each.
std::string Gif(unsigned width, unsigned height, int frames) {
    // The pieces before the first frame come to 6 + 2 + 2 + 3 + 6 = 19 bytes. Lengths are given
    // explicitly because the literals hold zero bytes, where a plain string would end.
    std::string gif = "GIF89a" + Le16(width) + Le16(height) + std::string("\x80\x00\x00", 3) +
                      std::string("\x00\x00\x00\xff\xff\xff", 6);
    for (int i = 0; i < frames; ++i) {
        gif += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);  // a delay, so the frames stay apart
        // A frame is these 15 bytes after the 8 of its delay block, 23 in all. The image
        // descriptor of the first one therefore starts at 19 + 8 = 27.
        gif += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    }
    return gif + ";";
}

// An animated PNG of three 4 x 4 frames whose control chunk declares `declared`.
std::string ApngDeclaring(uint32_t declared) {
    using image_fixtures::Solid;
    auto apng = image_fixtures::MakeApng(4, 4,
                                         {{0, 0, 4, 4, Solid(4, 4, 1, 2, 3, 255), 1, 10, 0, 0},
                                          {0, 0, 2, 2, Solid(2, 2, 4, 5, 6, 255), 1, 10, 0, 0},
                                          {2, 2, 2, 2, Solid(2, 2, 7, 8, 9, 255), 1, 10, 0, 0}},
                                         0);
    // The frame count is the first field of the control chunk, stored high byte first. The three
    // frames themselves stay, so the declared number can disagree with them.
    image_fixtures::PatchChunk(apng, "acTL", 0,
                               {uint8_t(declared >> 24), uint8_t(declared >> 16), uint8_t(declared >> 8), uint8_t(declared)});
    return std::string(apng.begin(), apng.end());
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The header never says less than the decoder makes: what it says is what a decoder decodes, or
// the decoder refuses the file. The shapes that once decoded to more than their header said
// are here: an animation holding more frames than it declares or declaring none, a GIF frame
// larger than its screen, a JPEG of hundreds of scans.
TEST(ImageHeader, GivesTheSizeTheDecoderDecodesTo) {
    // Offset 32 is the first frame's own width: 27 for the descriptor, 1 for its marker and 4 for
    // its position. The screen stays 1 x 1 while the frame claims 0x2000 = 8192 on each side.
    const std::string tooLarge = Gif(1, 1, 1).replace(32, 4, std::string("\x00\x20\x00\x20", 4));  // 8192 x 8192
    // Where the counts disagree, the decoder follows the header or refuses: three frames declared
    // as one decode to one, and declared as none they are not decoded at all. The header then says
    // 1, so a charge made from it is still not nothing.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t frames;  // the header's
        bool decodes;
    } cases[] = {
        {"PNG", Written(true, 37, 5), 1, true},
        {"GIF of three frames on a larger canvas", Gif(40, 30, 3), 3, true},
        {"GIF of 300 frames", Gif(2, 2, 300), 300, true},
        {"GIF frame of 8192 x 8192 on a 1 x 1 screen", tooLarge, 1, false},
        {"APNG declaring its three frames", ApngDeclaring(3), 3, true},
        {"APNG declaring one of its three frames", ApngDeclaring(1), 1, true},
        {"APNG declaring none", ApngDeclaring(0), 1, false},
        {"progressive JPEG of 190 scans", AsText(image_fixtures::MakeProgressiveJpeg(24, 8, 2)), 1, true},
        {"progressive JPEG of 316 scans", AsText(image_fixtures::MakeProgressiveJpeg(24, 8, 4)), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LOOM::ImageHeader header;
        ASSERT_TRUE(LOOM::ReadImageHeader(c.bytes.data(), c.bytes.size(), &header));
        EXPECT_EQ(header.frames, c.frames);
        platform::codec::Image image;
        std::string error;
        // The outcome is checked in both directions, so a file that should be refused but decodes
        // fails the row too.
        ASSERT_EQ(platform::codec::Decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), image, &error),
                  c.decodes)
            << error;
        // A refused file has no decoded size to compare with.
        if (!c.decodes) continue;
        EXPECT_EQ(header.width, static_cast<uint32_t>(image.width));
        EXPECT_EQ(header.height, static_cast<uint32_t>(image.height));
        EXPECT_EQ(header.frames, image.frames.size());
    }
}

TEST(ImageHeader, ReadsSizesNoDecoderIsAskedForAndRefusesWhatItCannotRead) {
    const std::string png = Written(true, 2, 2);
    // An animation control chunk before the image data names the frames.
    const std::string actl = std::string("\x00\x00\x00\x08", 4) + "acTL" + std::string("\x00\x00\x01\x2c\x00\x00\x00\x00", 8) +
                             std::string(4, '\0');
    std::string animated = png;
    // 33 is 8 bytes of signature and 25 of header chunk: length 4, type 4, data 13 and checksum 4.
    animated.insert(33, actl);  // after the signature and the header chunk
    std::string huge = png;
    // Width and height start at 16, after the signature, the chunk's length and its type. Each is
    // four bytes, high one first, and 0x2000 is 8192. The checksum is left as it was, so the
    // reader has to answer without checking it.
    huge.replace(16, 8, std::string("\x00\x00\x20\x00\x00\x00\x20\x00", 8));
    // The BMP writer stores rows top-down, which a negative height says.
    const std::string bmp = Written(false, 6, 9);
    // The reader has to step over a segment of 4 bytes to reach the frame header. That stores the
    // height before the width: 0x0140 = 320, then 0x0280 = 640.
    const std::string jpeg = std::string("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x0b\x08\x01\x40\x02\x80\x01\x01\x11\x00", 21);
    // The cut rows end at telling places: 20 bytes of PNG hold the width but not the height, and 8
    // bytes of JPEG end just after the segment that is stepped over.
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
        uint32_t width, height, frames;
    } cases[] = {
        {"animated PNG", animated, true, 2, 2, 300},
        {"PNG of 8192 x 8192", huge, true, 8192, 8192, 1},
        {"JPEG frame header after another segment", jpeg, true, 640, 320, 1},
        {"BMP stored top-down", bmp, true, 6, 9, 1},
        {"PNG cut inside its header", png.substr(0, 20), false, 0, 0, 0},
        {"JPEG without a frame header", jpeg.substr(0, 8), false, 0, 0, 0},
        {"BMP cut short", std::string("BM\0\0", 4), false, 0, 0, 0},
        {"text", "<skin/>", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LOOM::ImageHeader header;
        EXPECT_EQ(LOOM::ReadImageHeader(c.bytes.data(), c.bytes.size(), &header), c.read);
        // After a failed read the header's fields mean nothing and are not looked at.
        if (!c.read) continue;
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.frames, c.frames);
    }
}

TEST(ResourceBudget, ImagesAreChargedAgainstOneTotalWithoutOverflow) {
    // The square of 2^32 is 2^64, which wraps to 0 in 64 bits. A plain product would make this
    // image free of charge.
    const uint64_t big = uint64_t{1} << 32;
    // The cost is width x height x 4 bytes x frames, against 64 MiB. 4096 x 4096 x 4 is exactly
    // that and fits; 17 frames of 1024 x 1024 are 17 x 4 = 68 MiB and do not. 2^62 frames of one
    // pixel wrap to 0 once multiplied by 4. A side of 0 costs nothing, so it fits even a full
    // budget.
    struct Case {
        const char* what;
        uint64_t before;  // square side of an image charged first (0: none)
        uint64_t width, height, frames;
        bool fits;
    } cases[] = {
        {"exactly the bound", 0, 4096, 4096, 1, true},
        {"one of 8192 x 8192", 0, 8192, 8192, 1, false},
        {"a byte over what is left", 4096, 1, 1, 1, false},
        {"frames past the bound", 0, 1024, 1024, 17, false},
        {"sides whose product wraps", 0, big, big, 1, false},
        {"frames whose product wraps", 0, 1, 1, uint64_t{1} << 62, false},
        {"nothing to decode", 4096, 0, 100, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SResourceBudget budget;
        // A side of 4096 uses up the whole bound, so the row's own image finds nothing left.
        if (c.before != 0) ASSERT_TRUE(budget.ChargeImage(c.before, c.before, 1));
        EXPECT_EQ(budget.ChargeImage(c.width, c.height, c.frames), c.fits);
        // Using the budget up exactly does not make it spent; a refused charge does.
        EXPECT_EQ(budget.Spent(), !c.fits);
        if (!c.fits) EXPECT_FALSE(budget.ChargeImage(1, 1, 1)) << "a spent budget refuses everything after";
    }
}

TEST(ResourceBudget, DocumentsAreBoundedByTheirBytesAndTheElementsTheirTextCanHold) {
    // The count is an upper bound taken without parsing: it fits the rows as the number of "<" not
    // followed by "/". A comment is therefore counted as an element, and so is a lone "<" at the
    // end, while closing tags are not.
    struct Case {
        const char* text;
        uint64_t bound;
    } cases[] = {{"", 0},         {"<a/>", 1},     {"<a></a>", 1},     {"<a><b/>x</a>", 2},
                 {"<!-- c --><a/>", 2}, {"text <", 1}, {"</a></b>", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(LOOM::CountElementsBound(c.text, std::char_traits<char>::length(c.text)), c.bound) << c.text;
    }
    std::string many;
    // Just as many elements as the bound allows, so the first charge fits and a single further
    // element does not.
    for (uint64_t i = 0; i < SResourceBudget::kMostElements; ++i) many += "<a/>";
    SResourceBudget elements;
    EXPECT_TRUE(elements.ChargeElements(many.data(), many.size()));
    EXPECT_FALSE(elements.ChargeElements("<a/>", 4)) << "the total, not each document, is bounded";
    SResourceBudget bytes;
    // One byte is left after this, so the charge of 2 is one too many.
    EXPECT_TRUE(bytes.ChargeDocumentBytes(SResourceBudget::kMostDocumentBytes - 1));
    EXPECT_FALSE(bytes.ChargeDocumentBytes(2));
    // Even an empty text is refused: running out of bytes also closes the budget for elements.
    EXPECT_FALSE(bytes.ChargeElements("", 0)) << "spent";
}

// Image lists named big0, big1, ... each showing its own image IMGX:big<n>.
std::string SkinOfImageLists(int count) {
    // Every list has an image name of its own, so the images are loaded and charged separately.
    std::string xml = "<skin>";
    for (int i = 0; i < count; ++i) {
        xml += "<imglist name=\"big" + std::to_string(i) + "\" src=\"IMGX:big" + std::to_string(i) + "\" states=\"1\"/>";
    }
    return xml + "</skin>";
}

TEST_F(AppTest, ASystemLibraryPastABoundIsRefusedWholeAndSaysWhyOnce) {
    // 2048 x 2048 x 4 bytes is 16 MiB, so four images meet the bound of 64 MiB exactly and a fifth
    // passes it.
    const std::string image = Written(true, 2048, 2048);  // 16 MiB decoded
    std::string manyElements = "<skin><imglist name=\"big0\" src=\"IMGX:big0\" states=\"1\"/>";
    // The added elements alone reach the bound; the skin element and the image list take the
    // document past it.
    for (uint64_t i = 0; i < SResourceBudget::kMostElements; ++i) manyElements += "<a/>";
    manyElements += "</skin>";
    // An edit menu whose first item opens `levels` - 1 levels of sub-menus.
    auto nestedMenu = [](int levels) {
        // The root counts as the first level, so the loops add levels - 1 items: nestedMenu(2) is
        // a menu of one plain item.
        std::string xml = "<editmenu>";
        for (int i = 1; i < levels; ++i) xml += "<item>x";
        for (int i = 1; i < levels; ++i) xml += "</item>";
        return xml + "</editmenu>";
    };
    const int deepest = SResourceBudget::kDeepestElement;
    // The rows come in pairs around a bound where they can: four images and five, the deepest
    // nesting and one level more. The menu of 200,000 levels shows that depth is refused before
    // anything recurses into it.
    struct Case {
        const char* what;
        std::string skin;
        std::string menu;
        int images;
        bool refused;
    } cases[] = {
        {"four images of 16 MiB", SkinOfImageLists(4), nestedMenu(2), 4, false},
        {"five images of 16 MiB", SkinOfImageLists(5), nestedMenu(2), 5, true},
        {"a skin of more elements than the bound", manyElements, nestedMenu(2), 1, true},
        {"a skin larger than the bound", "<skin>" + std::string(SResourceBudget::kMostDocumentBytes, ' ') + "</skin>",
         nestedMenu(2), 1, true},
        {"an edit menu nested 200,000 deep", SkinOfImageLists(1), nestedMenu(200000), 1, true},
        {"an edit menu nested as deep as the bound", SkinOfImageLists(1), nestedMenu(deepest), 1, false},
        {"an edit menu nested a level deeper", SkinOfImageLists(1), nestedMenu(deepest + 1), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pool and the menu definition are singletons that outlive a row. Without clearing
        // them, a skin or menu from an earlier library could pass for one of this library.
        LOOM::SSkinPoolMgr::GetSingletonPtr()->GetBuiltinPool()->RemoveAll();
        LOOM::SRicheditMenuDef::GetSingletonPtr()->SetMenuTemplate(pugi::xml_node());
        sink_->lines.clear();
        auto* provider = new loom_test::MemoryProvider();
        provider->Add(L"XML", L"SYS_XML_SKIN", c.skin);
        provider->Add(L"XML", L"SYS_XML_EDITMENU", c.menu);
        for (int i = 0; i < c.images; ++i) provider->Add(L"IMGX", L"big" + std::to_wstring(i), image);

        const int failures = app_->LoadSystemResources(provider);
        // Gives up the test's own reference. The provider count below is 0 for accepted libraries
        // too, as the library is not left registered after loading.
        provider->Release();
        EXPECT_EQ(app_->GetProviderCount(), 0);
        LOOM::ISkinObj* first = LOOM::SSkinPoolMgr::GetSingletonPtr()->GetSkin(L"big0", 100);
        const bool hasMenu = LOOM::SRicheditMenuDef::GetSingletonPtr()->GetMenuTemplate();
        // The message is counted, not just looked for, since a library may break the bound in
        // several places and should say so once.
        EXPECT_EQ(CountLines(LOOM::kLogWarning, "the system resource library is refused"), c.refused ? 1 : 0);
        if (c.refused) {
            // All parts are reported as failed, also those that were in order, such as the menu
            // beside a skin that is too large.
            EXPECT_EQ(failures, LOOM::kSysSkinFailed | LOOM::kSysEditMenuFailed | LOOM::kSysMsgBoxFailed |
                                    LOOM::kSysResourcesRefused);
            EXPECT_EQ(first, nullptr) << "nothing of the library is kept";
            // One line is allowed for the image that met the bound; more would mean that building
            // went on after the refusal.
            EXPECT_LE(CountLines(LOOM::kLogWarning, "[SSkinImgList] image"), 1) << "no skin is made after the refusal";
            EXPECT_FALSE(hasMenu);
        } else {
            // The provider holds no message box template, so this one bit is set even on success.
            EXPECT_EQ(failures, LOOM::kSysMsgBoxFailed) << "it has no message box";
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->GetPartSize().cx, 2048);
            EXPECT_TRUE(hasMenu);
        }
    }
}

// Loads a system library of the skin and a one-item edit menu, the images under IMGX:big<n>.
int LoadLibrary(LOOM::SApplication* app, const std::string& skin, int images, const std::string& image) {
    // Gives the failure bits of the load. The message box bit is among them, as no template is
    // added, so callers test the refusal bit and not for 0.
    auto* provider = new loom_test::MemoryProvider();
    provider->Add(L"XML", L"SYS_XML_SKIN", skin);
    provider->Add(L"XML", L"SYS_XML_EDITMENU", "<editmenu><item>x</item></editmenu>");
    for (int i = 0; i < images; ++i) provider->Add(L"IMGX", L"big" + std::to_wstring(i), image);
    const int failures = app->LoadSystemResources(provider);
    provider->Release();
    return failures;
}

TEST_F(AppTest, AFileReferenceFromASystemLibraryRefusesItWithoutOpeningTheFile) {
    // A path no file has: were it opened, the image would be missing, not the library refused.
    const std::string skin = "<skin><imglist name=\"big0\" src=\"file:/nonexistent/harlune-" + std::to_string(getpid()) +
                             ".png\" states=\"1\"/></skin>";
    // No images are supplied, as the skin's single reference leads outside the library.
    const int failures = LoadLibrary(app_, skin, 0, std::string());
    EXPECT_TRUE(failures & LOOM::kSysResourcesRefused);
    // The reason in the line tells this refusal from one for size.
    EXPECT_EQ(CountLines(LOOM::kLogWarning, "the system resource library is refused: it names a file outside itself"), 1);
    EXPECT_EQ(LOOM::SSkinPoolMgr::GetSingletonPtr()->GetSkin(L"big0", 100), nullptr);
}

TEST_F(AppTest, ImagesReadFromFilesAreChargedWhileALibraryIsBuilt) {
    const std::string path = "/tmp/harlune-budget-file-" + std::to_string(getpid()) + ".png";
    {
        // The inner block closes the stream, so the file is complete before it is loaded.
        std::ofstream out(path, std::ios::binary);
        out << Written(true, 2048, 2048);  // 16 MiB decoded
    }
    std::wstring wide(path.begin(), path.end());
    // No scope is open yet, so this load has no budget to answer to.
    LOOM::IBitmap* free = LOOM::LoadImageFromFile(wide.c_str());
    ASSERT_NE(free, nullptr) << "nothing is charged while no library is built";
    free->Release();

    LOOM::SRefPtr<SResourceBudget> budget = LOOM::MakeRef<SResourceBudget>();
    // 4096 x 3072 x 4 bytes is 48 MiB, which leaves 16: room for the file's image once.
    ASSERT_TRUE(budget->ChargeImage(4096, 3072, 1));  // 48 MiB of the 64
    {
        // While this object lives, images loaded from files are charged to the budget, although
        // the loader is not handed it.
        SResourceBudget::Scope charged(budget);
        LOOM::IBitmap* fits = LOOM::LoadImageFromFile(wide.c_str());
        ASSERT_NE(fits, nullptr);
        EXPECT_EQ(fits->Width(), 2048u);
        // Releasing the image gives nothing back: the budget counts what was built in all, so the
        // same file is refused on the next line.
        fits->Release();
        EXPECT_EQ(LOOM::LoadImageFromFile(wide.c_str()), nullptr);
        // The multi-frame loader draws on the same budget.
        EXPECT_EQ(LOOM::LoadImgXFromFile(wide.c_str()), nullptr);
    }
    // The budget stays spent after the scope has ended.
    EXPECT_TRUE(budget->Spent());
    std::remove(path.c_str());
}

TEST_F(AppTest, ASkinScaledLaterIsChargedToTheLibraryItCameFrom) {
    const std::string image = Written(true, 2048, 2048);  // 16 MiB decoded
    // With one image 16 MiB are used. A copy at 150 % is 3072 x 3072 x 4 = 36 MiB, 52 in all; one
    // at 200 % would be 64 more and is refused, so the skin keeps its width of 2048. The copy for
    // colourising takes 16: it fits after the first 16, but not after 52. Four images use the
    // whole 64, so even 125 %, 25 MiB, is refused.
    struct Case {
        const char* what;
        int images;                   // of 16 MiB each in the library
        std::vector<int> scales;      // asked for in turn
        std::vector<long> widths;     // the skin's picture width at each
        bool colourised;              // then, whether the copy colourising keeps fits
    } cases[] = {
        {"a colourised skin's copy to restore from within what is left", 1, {}, {}, true},
        {"a copy at 150 % within what is left, then a copy to colourise past it", 1, {150}, {3072}, false},
        {"then one at 200 % past it: the skin serves at its own size", 1, {150, 200}, {3072, 2048}, false},
        {"a library that has spent its allowance makes no copy", 4, {125, 150, 200}, {2048, 2048, 2048}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the pool, so that "big0" comes from this row's library and not with the scaled
        // copies of the last one.
        LOOM::SSkinPoolMgr::GetSingletonPtr()->GetBuiltinPool()->RemoveAll();
        sink_->lines.clear();
        // Only the refusal bit is tested, since the missing message box sets another.
        ASSERT_FALSE(LoadLibrary(app_, SkinOfImageLists(c.images), c.images, image) & LOOM::kSysResourcesRefused);
        int refused = 0;
        for (size_t i = 0; i < c.scales.size(); ++i) {
            LOOM::ISkinObj* skin = LOOM::SSkinPoolMgr::GetSingletonPtr()->GetSkin(L"big0", c.scales[i]);
            ASSERT_NE(skin, nullptr);
            EXPECT_EQ(skin->GetPartSize().cx, c.widths[i]) << c.scales[i];
            // A width of 2048 is the unscaled picture, so it marks a scale that was refused.
            refused += c.widths[i] == 2048;
        }
        // The last row asks for three scales and is refused three times, yet one line is expected.
        EXPECT_EQ(CountLines(LOOM::kLogWarning, "not scaled: its images decode to more than 64 MiB"), refused > 0 ? 1 : 0)
            << "said once, when the allowance is spent";
        LOOM::ISkinObj* original = LOOM::SSkinPoolMgr::GetSingletonPtr()->GetSkin(L"big0", 100);
        ASSERT_NE(original, nullptr);
        // Colourising keeps a copy of the original pixels to restore from, and that copy is
        // charged as well. The skin at 100 % is used, so the copy is 16 MiB in every row.
        original->Colorize(RGB(0, 128, 255));
        EXPECT_EQ(CountLines(LOOM::kLogWarning, "not colourised: its images decode to more than 64 MiB"),
                  c.colourised ? 0 : 1);
    }
    // The pool is shared by the whole process, so the skins are not left for later tests.
    LOOM::SSkinPoolMgr::GetSingletonPtr()->GetBuiltinPool()->RemoveAll();
}

}  // namespace
}  // namespace app_test
