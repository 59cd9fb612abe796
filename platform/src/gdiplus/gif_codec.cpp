// GIF through giflib, record by record so that every size is checked before it is allocated.
// Frames are composited onto a transparent canvas of the logical screen's size with their
// disposal methods.
#include <gif_lib.h>

#include <cstring>

#include "codec_common.h"

namespace platform {
namespace codec {

namespace {

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

int ReadGif(GifFileType* gif, GifByteType* out, int length) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(length), src->size - src->offset);
    std::memcpy(out, src->data + src->offset, n);
    src->offset += n;
    return static_cast<int>(n);
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// Reads the frame's indices row by row, de-interlacing.
bool ReadIndices(GifFileType* gif, int width, int height, bool interlaced, std::vector<GifByteType>& indices) {
    indices.assign(static_cast<size_t>(width) * height, 0);
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            if (DGifGetLine(gif, indices.data() + static_cast<size_t>(y) * width, width) != GIF_OK) return false;
        }
        return true;
    }
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) {
            if (DGifGetLine(gif, indices.data() + static_cast<size_t>(y) * width, width) != GIF_OK) return false;
        }
    }
    return true;
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Image& out, std::string* error) {
    out = Image();
    out.format = Format::Gif;
    GifSource source{data, size, 0};
    int openError = 0;
    GifCloser closer{DGifOpen(&source, ReadGif, &openError)};
    GifFileType* gif = closer.gif;
    if (!gif) return Fail(error, "not a GIF");
    const int W = gif->SWidth, H = gif->SHeight;
    if (!FitsLimits(static_cast<uint64_t>(W), static_cast<uint64_t>(H), 1)) return Fail(error, "image too large");

    std::vector<uint8_t> canvas(static_cast<size_t>(W) * H * 4, 0);
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::vector<GifByteType> indices;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return Fail(error, "truncated GIF");
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return Fail(error, "truncated GIF");
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &control);
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return Fail(error, "truncated GIF");
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) return Fail(error, "truncated GIF");
        const GifImageDesc& desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0 ||
            !FitsLimits(static_cast<uint64_t>(desc.Width), static_cast<uint64_t>(desc.Height), 1) ||
            !FitsLimits(static_cast<uint64_t>(W), static_cast<uint64_t>(H), out.frames.size() + 1)) {
            return Fail(error, "image too large");
        }
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colors) return Fail(error, "GIF frame without colours");
        if (!ReadIndices(gif, desc.Width, desc.Height, desc.Interlace, indices)) return Fail(error, "truncated GIF");

        std::vector<uint8_t> before;
        if (control.DisposalMode == DISPOSE_PREVIOUS) before = canvas;
        for (int y = 0; y < desc.Height; ++y) {
            int cy = desc.Top + y;
            if (cy < 0 || cy >= H) continue;
            for (int x = 0; x < desc.Width; ++x) {
                int cx = desc.Left + x;
                int index = indices[static_cast<size_t>(y) * desc.Width + x];
                if (cx < 0 || cx >= W || index == control.TransparentColor || index >= colors->ColorCount) continue;
                uint8_t* p = canvas.data() + (static_cast<size_t>(cy) * W + cx) * 4;
                p[0] = colors->Colors[index].Blue;
                p[1] = colors->Colors[index].Green;
                p[2] = colors->Colors[index].Red;
                p[3] = 255;
            }
        }
        Frame frame;
        frame.pixels = canvas;
        frame.delayCs = control.DelayTime;
        out.frames.push_back(std::move(frame));
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, desc.Top); y < std::min(H, desc.Top + desc.Height); ++y) {
                int x0 = std::max(0, desc.Left), x1 = std::min(W, desc.Left + desc.Width);
                if (x1 > x0) std::memset(canvas.data() + (static_cast<size_t>(y) * W + x0) * 4, 0, (x1 - x0) * 4);
            }
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas.swap(before);
        }
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (out.frames.empty()) return Fail(error, "GIF without frames");
    out.width = W;
    out.height = H;
    out.animated = out.frames.size() > 1;
    return true;
}

}  // namespace codec
}  // namespace platform
