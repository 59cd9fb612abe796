/*
 * Builds small image files in memory, ordinary ones and deliberately odd ones, for tests to
 * decode. Plain PNG, JPEG and BMP files come from stb, progressive JPEGs from libjpeg and GIFs
 * from giflib; the stb and giflib writers all end in Append, which grows a byte vector. APNGs are
 * assembled by encoding frames as separate PNGs, splitting those into chunks and wrapping the
 * compressed data anew. Other functions edit finished files at the byte level, walking segments or
 * chunks by their length fields.
 */
#include "image_fixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace image_fixtures {

namespace {

// The write callback handed to stb, with the output vector as context. An encoder may call it many
// times for one file, so it adds to the end and never replaces.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// The bytes are widened before the shift: as plain ints, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutBe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data, hence start is taken after the length is written. Empty data, as for IEND, gives
// length 0 and a CRC over the four type bytes.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(4 + data.size()))));
}

// The chunks of a PNG as (type, data).
std::vector<std::pair<std::string, std::vector<uint8_t>>> Chunks(const std::vector<uint8_t>& png) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    // Skips the 8-byte PNG signature. A chunk takes 12 bytes besides its data: length, type and
    // CRC, four each.
    size_t p = 8;
    while (p + 12 <= png.size()) {
        uint32_t length = Be32(png.data() + p);
        std::string type(reinterpret_cast<const char*>(png.data() + p + 4), 4);
        out.emplace_back(type, std::vector<uint8_t>(png.begin() + p + 8, png.begin() + p + 8 + length));
        p += 12 + length;
    }
    return out;
}

// giflib's output callback, which finds the vector in UserData. Returning the full length tells
// giflib that the write succeeded. The const_cast only suits Append's signature; the data is just
// read.
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
    Append(gif->UserData, const_cast<GifByteType*>(data), length);
    return length;
}

}  // namespace

std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> out;
    for (int i = 0; i < width * height; ++i) out.insert(out.end(), {r, g, b, a});
    return out;
}

std::vector<uint8_t> MakePng(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(Append, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

// Encoded at quality 95; stb ignores the alpha byte, since JPEG has no transparency.
std::vector<uint8_t> MakeJpeg(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(Append, &out, width, height, 4, rgba.data(), 95);
    return out;
}

// Gives each of the 63 AC coefficients its own scans, to reach a high scan count with a tiny
// picture. The total is 1 + 63 * (1 + refinements): 190 for 2 refinements, 316 for 4.
std::vector<uint8_t> MakeProgressiveJpeg(int width, int height, int refinements) {
    std::vector<jpeg_scan_info> script;
    // The DC scan has to come first, as libjpeg rejects a script that sends AC coefficients before
    // it.
    script.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});  // the DC coefficients
    for (int k = 1; k < 64; ++k) {
        // The first scan of a coefficient leaves out its lowest bits, and each later one adds a
        // bit. With 2 refinements the (high, low) pairs run (0, 2), (2, 1), (1, 0).
        script.push_back({1, {0, 0, 0, 0}, k, k, 0, refinements});
        for (int bit = refinements; bit > 0; --bit) script.push_back({1, {0, 0, 0, 0}, k, k, bit, bit - 1});
    }
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    // Starting from null and 0 makes libjpeg allocate the buffer itself with malloc, so it is
    // freed here with std::free once copied.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set before. They also clear the
    // scan script, so the script is set after; libjpeg keeps only the pointer, and the vector must
    // live until compression finishes.
    jpeg_set_defaults(&c);
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = static_cast<uint8_t>((x * 7 + c.next_scanline * 13) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        // This call advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Repeats the header of the last scan with no image data behind it, as often as asked. The input
// must contain a scan and end with the two-byte end marker.
std::vector<uint8_t> WithEmptyScans(const std::vector<uint8_t>& jpeg, int copies) {
    size_t last = 0;
    for (size_t i = 2; i + 4 <= jpeg.size(); ++i) {
        // A plain byte search works within scan data, because an FF there is followed by a stuffed
        // 00 or a restart marker, never by DA.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last = i;
    }
    // The length field counts itself but not the two marker bytes. A scan of one component has
    // length 8, so 10 bytes are copied.
    const size_t header = 2 + ((static_cast<size_t>(jpeg[last + 2]) << 8) | jpeg[last + 3]);
    std::vector<uint8_t> out(jpeg.begin(), jpeg.end() - 2);  // without the end marker
    for (int i = 0; i < copies; ++i) out.insert(out.end(), jpeg.begin() + last, jpeg.begin() + last + header);
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// Replaces the scan header by one naming only the first component. The frame header and the coded
// data stay as they were, so the file still declares its other components. Returns an empty vector
// if the segments do not line up or no scan is found.
std::vector<uint8_t> ScanFirstComponentOnly(const std::vector<uint8_t>& jpeg) {
    // Markers after SOI: FF, type, two length bytes (length includes itself).
    for (size_t i = 2; i + 6 < jpeg.size();) {
        if (jpeg[i] != 0xFF) return {};
        const size_t length = (static_cast<size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (jpeg[i + 1] == 0xDA) {
            // One component, its own tables; spectral range 0-63, no approximation.
            std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<long>(i));
            // The length 0x0008 counts itself, the component count, the id and table byte taken
            // from the old header, and the three closing bytes: 2 + 1 + 2 + 3.
            const uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, jpeg[i + 5], jpeg[i + 6], 0x00, 0x3F, 0x00};
            out.insert(out.end(), scan, scan + sizeof scan);
            // Resumes after the whole old header, whatever its length was.
            out.insert(out.end(), jpeg.begin() + static_cast<long>(i + 2 + length), jpeg.end());
            return out;
        }
        i += 2 + length;
    }
    return {};
}

std::vector<uint8_t> MakeBmp(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    stbi_write_bmp_to_func(Append, &out, width, height, 4, rgba.data());
    return out;
}

// Writes a BMP by hand, for header sizes and depths of the caller's choice. The palette is RGB
// triples. Pixels are one index per byte for depths up to 8, or three bytes each for 24, copied in
// the order given. Rows are also stored as given, and with a positive height BMP readers take the
// first as the bottom one.
std::vector<uint8_t> MakeBmpRaw(uint32_t infoSize, int bpp, int width, int height, const std::vector<uint8_t>& palette,
                                const std::vector<uint8_t>& pixels) {
    auto put = [](std::vector<uint8_t>& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // The 12-byte header goes with 3-byte palette entries, larger ones with 4. Two colours put the
    // pixels at 14 + 12 + 6 = 32, or at 14 + 40 + 8 = 62 with a 40-byte header.
    const size_t entrySize = infoSize == 12 ? 3 : 4;
    const uint32_t offset = static_cast<uint32_t>(14 + infoSize + palette.size() / 3 * entrySize);
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        if (bpp == 24) {
            row.assign(pixels.begin() + y * width * 3, pixels.begin() + (y + 1) * width * 3);
        } else {
            const int perByte = 8 / bpp;
            for (int x = 0; x < width; ++x) {
                if (x % perByte == 0) row.push_back(0);
                // The leftmost pixel takes the highest bits. At depth 4 the shifts are 4 and 0; at
                // depth 1 they run from 7 down to 0.
                row.back() |= static_cast<uint8_t>(pixels[static_cast<size_t>(y * width + x)] << (8 - bpp - (x % perByte) * bpp));
            }
        }
        // BMP rows are padded to a multiple of four bytes: 9 becomes 12, and 8 stays 8.
        row.resize((row.size() + 3) & ~size_t(3), 0);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> out = {'B', 'M'};
    put(out, static_cast<uint32_t>(offset + rows.size()), 4);
    put(out, 0, 4);
    put(out, offset, 4);
    put(out, infoSize, 4);
    // The 12-byte header holds width and height in 16 bits each, the others in 32.
    if (infoSize == 12) {
        put(out, static_cast<uint32_t>(width), 2);
        put(out, static_cast<uint32_t>(height), 2);
    } else {
        put(out, static_cast<uint32_t>(width), 4);
        put(out, static_cast<uint32_t>(height), 4);
    }
    put(out, 1, 2);
    put(out, static_cast<uint32_t>(bpp), 2);
    // Fills the rest of the header with zeros, which also means no compression. After a 12-byte
    // header nothing is left to fill; after a 40-byte one it is 24 bytes.
    out.resize(14 + infoSize, 0);
    for (size_t i = 0; i + 2 < palette.size(); i += 3) {
        // Palette entries are stored blue, green, red, with a zero fourth byte in the wider form.
        out.insert(out.end(), {palette[i + 2], palette[i + 1], palette[i]});
        if (entrySize == 4) out.push_back(0);
    }
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

std::vector<uint8_t> BmpHeaderCutShort() {
    std::vector<uint8_t> file = MakeBmpRaw(108, 1, 8, 2, {0, 0, 0, 255, 0, 0}, std::vector<uint8_t>(16, 1));
    // Moves the pixel offset from 130 (14 + 108 + 8) to 54, which lies inside the 108-byte header
    // the file declares.
    for (int i = 0; i < 4; ++i) file[10 + i] = static_cast<uint8_t>(54 >> (8 * i));
    // At 33 bytes the file ends 19 bytes into that header: size and depth are complete, the
    // compression field lacks its last byte.
    file.resize(33);
    return file;
}

std::vector<uint8_t> BmpOfAnOddDepthWithoutPixels() {
    return {
        0x42, 0x4d, 0xaa, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7a, 0x00, 0x00, 0x00, 0x6c, 0x00,
        0x00, 0x00, 0xfe, 0x00, 0x00, 0x00, 0x03, 0x7a, 0x00, 0x00, 0x01, 0x00, 0x20, 0x90, 0x3a, 0x90,
        0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
        0x90, 0x90, 0x90, 0x90, 0xce, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
        0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
        0x90, 0x90, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61,
        0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x61, 0x80, 0x4d, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x24, 0x00, 0xe3, 0x49, 0x50, 0x80, 0x15, 0x40, 0x3c, 0xff,
    };
}

// Builds an animated GIF whose frames share one global palette. The number of colours must be a
// power of two, or giflib makes no colour map.
std::vector<uint8_t> MakeGif(int width, int height, const std::vector<uint8_t>& palette,
                             const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    const int colours = static_cast<int>(palette.size() / 3);
    ColorMapObject* map = GifMakeMapObject(colours, reinterpret_cast<const GifColorType*>(palette.data()));
    // The version is written along with the screen descriptor, so it has to be chosen first.
    // Graphics control extensions belong to GIF89a.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (const GifFrame& f : frames) {
        GraphicsControlBlock gcb{f.disposal, false, f.delayCs, f.transparent};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // The extension carries delay, disposal and transparent index for the image that follows
        // it, so it goes before the image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        for (int y = 0; y < f.height; ++y) {
            EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + y * f.width), f.width);
        }
    }
    EGifCloseFile(gif, &error);
    // giflib made its own copy of the map for the file, so this one is freed separately.
    GifFreeMapObject(map);
    return out;
}

std::vector<uint8_t> MakeApng(uint32_t width, uint32_t height, const std::vector<ApngFrame>& frames, uint32_t plays) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // fcTL and fdAT chunks share one running number, while IDAT has none. Two frames with one data
    // chunk each give fcTL 0, IDAT, fcTL 1, fdAT 2.
    uint32_t sequence = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const ApngFrame& f = frames[i];
        auto chunks = Chunks(MakePng(static_cast<int>(f.width), static_cast<int>(f.height), f.rgba));
        if (i == 0) {
            // The header of the first frame's PNG serves the whole file, with its size replaced by
            // the canvas size. Its IDAT is decoded at that size, so the first frame has to fill
            // the canvas.
            std::vector<uint8_t> ihdr = chunks[0].second;
            ihdr[0] = uint8_t(width >> 24), ihdr[1] = uint8_t(width >> 16), ihdr[2] = uint8_t(width >> 8),
            ihdr[3] = uint8_t(width);
            ihdr[4] = uint8_t(height >> 24), ihdr[5] = uint8_t(height >> 16), ihdr[6] = uint8_t(height >> 8),
            ihdr[7] = uint8_t(height);
            PutChunk(out, "IHDR", ihdr);
            std::vector<uint8_t> actl;
            PutBe32(actl, static_cast<uint32_t>(frames.size()));
            PutBe32(actl, plays);
            PutChunk(out, "acTL", actl);
        }
        std::vector<uint8_t> fctl;
        PutBe32(fctl, sequence++);
        PutBe32(fctl, f.width);
        PutBe32(fctl, f.height);
        PutBe32(fctl, f.x);
        PutBe32(fctl, f.y);
        PutBe16(fctl, f.delayNum);
        PutBe16(fctl, f.delayDen);
        fctl.push_back(f.dispose);
        fctl.push_back(f.blend);
        PutChunk(out, "fcTL", fctl);
        for (auto& c : chunks) {
            // The IHDR and IEND of the single PNGs are dropped; the file gets one of each.
            if (c.first != "IDAT") continue;
            if (i == 0) {
                PutChunk(out, "IDAT", c.second);
            } else {
                std::vector<uint8_t> fdat;
                PutBe32(fdat, sequence++);
                fdat.insert(fdat.end(), c.second.begin(), c.second.end());
                PutChunk(out, "fdAT", fdat);
            }
        }
    }
    PutChunk(out, "IEND", {});
    return out;
}

// Overwrites bytes inside the first chunk of the given type and renews its CRC, so a decoder meets
// the changed value rather than a checksum error. The bytes must fit within the chunk's data. If
// the type does not occur, nothing changes.
void PatchChunk(std::vector<uint8_t>& png, const char type[4], size_t offset, const std::vector<uint8_t>& bytes) {
    size_t p = 8;
    while (p + 12 <= png.size()) {
        uint32_t length = Be32(png.data() + p);
        if (std::memcmp(png.data() + p + 4, type, 4) == 0) {
            std::memcpy(png.data() + p + 8 + offset, bytes.data(), bytes.size());
            uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + p + 4, 4 + length));
            uint8_t* c = png.data() + p + 8 + length;
            c[0] = uint8_t(crc >> 24), c[1] = uint8_t(crc >> 16), c[2] = uint8_t(crc >> 8), c[3] = uint8_t(crc);
            return;
        }
        p += 12 + length;
    }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered data and can fail too, so its result counts. It stands first so
    // that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace image_fixtures
