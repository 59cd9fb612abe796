// GIF through giflib, record by record so that every size is checked before it is allocated.
// Frames are composited onto a transparent canvas of the logical screen's size with their
// disposal methods; the file is read twice, once to count its frames without decoding them and
// once to decode them as they are asked for.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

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

// Opens the file on its own bytes; closed with the handle.
struct GifHandle {
    explicit GifHandle(const uint8_t* data, size_t size) : source{data, size, 0} {
        int error = 0;
        gif = DGifOpen(&source, ReadGif, &error);
    }
    ~GifHandle() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
    GifHandle(const GifHandle&) = delete;
    GifHandle& operator=(const GifHandle&) = delete;

    GifSource source;
    GifFileType* gif = nullptr;
};

// Steps over an extension, reading its graphic control (the next frame's delay, disposal and
// transparent colour) when it is one.
bool ReadExtension(GifFileType* gif, GraphicsControlBlock& control) {
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &control);
    while (ext) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
    }
    return true;
}

constexpr GraphicsControlBlock kNoControl{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};

// A frame is drawn only inside the logical screen, which every frame must lie in: nothing is
// allocated or decoded beyond the canvas that is charged for.
bool CheckFrame(const GifFileType* gif, std::string* error) {
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0 ||
        !InsideCanvas(static_cast<uint64_t>(desc.Left), static_cast<uint64_t>(desc.Top), static_cast<uint64_t>(desc.Width),
                      static_cast<uint64_t>(desc.Height), static_cast<uint64_t>(gif->SWidth),
                      static_cast<uint64_t>(gif->SHeight))) {
        return Fail(error, "GIF frame outside its screen");
    }
    if (!desc.ColorMap && !gif->SColorMap) return Fail(error, "GIF frame without colours");
    return true;
}

// The frames decoded in order onto a canvas of the logical screen's size, through a handle kept
// open between them.
class GifReader : public FrameReader {
public:
    GifReader(const uint8_t* data, size_t size, std::vector<int> delays, int width, int height)
        : FrameReader(Format::Gif, width, height), handle_(data, size) {
        delaysCs_ = std::move(delays);
        animated_ = delaysCs_.size() > 1;
    }

private:
    bool DecodeNext(Frame& out, std::string* error) override {
        GifFileType* gif = handle_.gif;
        if (!gif) return Fail(error, "not a GIF");
        const int W = width_, H = height_;
        if (canvas_.empty()) canvas_.assign(static_cast<size_t>(W) * H * 4, 0);
        GraphicsControlBlock control = kNoControl;
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif, &type) != GIF_OK) return Fail(error, "truncated GIF");
            if (type == TERMINATE_RECORD_TYPE) return Fail(error, "GIF frame missing");
            if (type == EXTENSION_RECORD_TYPE) {
                if (!ReadExtension(gif, control)) return Fail(error, "truncated GIF");
                continue;
            }
            if (type == IMAGE_DESC_RECORD_TYPE) break;
        }
        if (DGifGetImageDesc(gif) != GIF_OK) return Fail(error, "truncated GIF");
        if (!CheckFrame(gif, error)) return false;
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!ReadIndices(gif, desc.Width, desc.Height, desc.Interlace, indices_)) return Fail(error, "truncated GIF");

        std::vector<uint8_t> before;
        if (control.DisposalMode == DISPOSE_PREVIOUS) before = canvas_;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = indices_[static_cast<size_t>(y) * desc.Width + x];
                if (index == control.TransparentColor || index >= colors->ColorCount) continue;
                uint8_t* p = canvas_.data() + (static_cast<size_t>(desc.Top + y) * W + desc.Left + x) * 4;
                p[0] = colors->Colors[index].Blue;
                p[1] = colors->Colors[index].Green;
                p[2] = colors->Colors[index].Red;
                p[3] = 255;
            }
        }
        if (framesRead() + 1 == frameCount()) {
            out.pixels = std::move(canvas_);  // the last frame: nothing is drawn on the canvas again
            return true;
        }
        out.pixels = canvas_;
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = desc.Top; y < desc.Top + desc.Height; ++y) {
                std::memset(canvas_.data() + (static_cast<size_t>(y) * W + desc.Left) * 4, 0,
                            static_cast<size_t>(desc.Width) * 4);
            }
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas_.swap(before);
        }
        return true;
    }

    GifHandle handle_;
    std::vector<uint8_t> canvas_;
    std::vector<GifByteType> indices_;
};

// Every frame's place and delay, read without decoding any: the image data is stepped over
// block by block.
bool ScanFrames(const uint8_t* data, size_t size, std::vector<int>& delays, std::string* error) {
    GifHandle handle(data, size);
    GifFileType* gif = handle.gif;
    if (!gif) return Fail(error, "not a GIF");
    GraphicsControlBlock control = kNoControl;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return Fail(error, "truncated GIF");
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, control)) return Fail(error, "truncated GIF");
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (delays.size() == kMostFrames) return Fail(error, "GIF of too many frames");
        if (DGifGetImageDesc(gif) != GIF_OK) return Fail(error, "truncated GIF");
        if (!CheckFrame(gif, error)) return false;
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return Fail(error, "truncated GIF");
        while (block) {
            if (DGifGetCodeNext(gif, &block) != GIF_OK) return Fail(error, "truncated GIF");
        }
        delays.push_back(control.DelayTime);
        control = kNoControl;
    }
    if (delays.empty()) return Fail(error, "GIF without frames");
    return true;
}

}  // namespace

std::unique_ptr<FrameReader> OpenGif(const uint8_t* data, size_t size, std::string* error) {
    int W = 0, H = 0;
    {
        GifHandle handle(data, size);
        if (!handle.gif) return FailOpen(error, "not a GIF");
        W = handle.gif->SWidth;
        H = handle.gif->SHeight;
    }
    if (!FitsLimits(static_cast<uint64_t>(W), static_cast<uint64_t>(H), 1)) return FailOpen(error, "image too large");
    std::vector<int> delays;
    if (!ScanFrames(data, size, delays, error)) return nullptr;
    return std::make_unique<GifReader>(data, size, std::move(delays), W, H);
}

}  // namespace codec
}  // namespace platform
