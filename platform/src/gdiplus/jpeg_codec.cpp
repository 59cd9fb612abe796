// JPEG through libjpeg-turbo. A damaged file ends the decode through the library's error exit.
// Its warnings (a file cut short, a bad marker, corrupt data) are kept with the reader for the
// caller to report, and whatever was decoded stands, as viewers show a truncated photo; but every
// warning counts with the scans against kMostJpegScans, since each scan is a pass over the whole
// image and a file of many empty or corrupt scans would otherwise hold the decode for minutes.
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "codec_common.h"

namespace platform {
namespace codec {

namespace {

class JpegReader;

// libjpeg's state with our error exit and progress monitor; `manager` first, since libjpeg
// hands back only its pointer.
struct Decompressor {
    jpeg_error_mgr manager;
    jpeg_decompress_struct info;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    JpegReader* reader;
};

Decompressor* Of(j_common_ptr info) { return reinterpret_cast<Decompressor*>(info->err); }

[[noreturn]] void Stop(Decompressor* d, const char* reason) {
    std::snprintf(d->message, sizeof d->message, "%s", reason);
    std::longjmp(d->jump, 1);
}

void OnError(j_common_ptr info) {
    Decompressor* d = Of(info);
    info->err->format_message(info, d->message);
    std::longjmp(d->jump, 1);
}

void OnMessage(j_common_ptr info, int level);
void OnProgress(j_common_ptr info);

// Sets up `d` to read `data`; the caller has set d->jump before any libjpeg call that may fail.
void Prepare(Decompressor& d, JpegReader* reader) {
    d.info.err = jpeg_std_error(&d.manager);
    d.manager.error_exit = OnError;
    d.manager.emit_message = OnMessage;
    d.progress = jpeg_progress_mgr();
    d.progress.progress_monitor = OnProgress;
    d.message[0] = '\0';
    d.reader = reader;
    jpeg_create_decompress(&d.info);
    d.info.progress = &d.progress;
}

class JpegReader : public FrameReader {
public:
    JpegReader(const uint8_t* data, size_t size, int width, int height)
        : FrameReader(Format::Jpeg, width, height), data_(data), size_(size) {
        delaysCs_.assign(1, 0);
    }

    void CountWarning(Decompressor* d) {
        char text[JMSG_LENGTH_MAX];
        d->info.err->format_message(reinterpret_cast<j_common_ptr>(&d->info), text);
        Warn(text);
        CheckWork(d);
    }

    void CheckWork(Decompressor* d) const {
        if (d->info.input_scan_number + warnings() > kMostJpegScans) Stop(d, "too many scans or corrupt-data warnings");
    }

private:
    bool DecodeNext(Frame& out, std::string* error) override {
        Decompressor d;
        Prepare(d, this);
        // The decoder's state is kept in `d` and `out`, not in locals changed after this point.
        if (setjmp(d.jump)) {
            jpeg_destroy_decompress(&d.info);
            out.pixels = std::vector<uint8_t>();  // frees the pixels the jump left half decoded
            return Fail(error, d.message[0] ? d.message : "corrupt JPEG");
        }
        const bool ok = DecodeInto(d, out, error);
        jpeg_destroy_decompress(&d.info);
        if (!ok) out.pixels = std::vector<uint8_t>();
        return ok;
    }

    // Nothing here owns memory across a jump out of the library: what libjpeg allocates lives in
    // the decompressor (freed by jpeg_destroy_decompress) and the pixels live in `out`, which the
    // caller owns and clears after a jump. No local here may have a destructor.
    bool DecodeInto(Decompressor& d, Frame& out, std::string* error) {
        jpeg_mem_src(&d.info, data_, static_cast<unsigned long>(size_));
        if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return Fail(error, "not a JPEG image");
        if (static_cast<int>(d.info.image_width) != width_ || static_cast<int>(d.info.image_height) != height_) {
            return Fail(error, "image size changed while decoding");
        }
        d.info.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&d.info);
        const size_t width = d.info.output_width, height = d.info.output_height;
        if (width != static_cast<size_t>(width_) || height != static_cast<size_t>(height_)) {
            return Fail(error, "unexpected output size");
        }
        std::vector<uint8_t>& pixels = out.pixels;
        pixels.assign(width * height * 4, 0);
        // Rows a damaged file never reaches stay black and opaque.
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
        while (d.info.output_scanline < d.info.output_height) {
            JSAMPROW row = pixels.data() + static_cast<size_t>(d.info.output_scanline) * width * 4;
            if (jpeg_read_scanlines(&d.info, &row, 1) != 1) break;
        }
        jpeg_abort_decompress(&d.info);
        return true;
    }

    const uint8_t* data_;
    size_t size_;
};

void OnMessage(j_common_ptr info, int level) {
    if (level < 0) Of(info)->reader->CountWarning(Of(info));  // trace messages (level >= 0) are not wanted
}

void OnProgress(j_common_ptr info) {
    Decompressor* d = Of(info);
    if (d->reader) d->reader->CheckWork(d);
}

// The frame header's size, read without decoding.
bool ReadSize(Decompressor& d, const uint8_t* data, size_t size, int* width, int* height) {
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
    *width = static_cast<int>(d.info.image_width);
    *height = static_cast<int>(d.info.image_height);
    return true;
}

}  // namespace

std::unique_ptr<FrameReader> OpenJpeg(const uint8_t* data, size_t size, std::string* error) {
    if (size > ULONG_MAX) return FailOpen(error, "file too large");
    Decompressor d;
    Prepare(d, nullptr);
    d.manager.emit_message = [](j_common_ptr, int) {};  // the header's warnings are met again when it is decoded
    int width = 0, height = 0;
    if (setjmp(d.jump)) {
        jpeg_destroy_decompress(&d.info);
        return FailOpen(error, d.message[0] ? d.message : "corrupt JPEG");
    }
    const bool read = ReadSize(d, data, size, &width, &height);
    jpeg_destroy_decompress(&d.info);
    if (!read) return FailOpen(error, "not a JPEG image");
    if (!FitsLimits(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 1)) {
        return FailOpen(error, "image too large");
    }
    return std::make_unique<JpegReader>(data, size, width, height);
}

}  // namespace codec
}  // namespace platform
