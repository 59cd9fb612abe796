// JPEG through libjpeg-turbo. A damaged file ends the decode through the library's error exit;
// its warnings (a file cut short, a bad marker) are kept quiet and whatever was decoded stands,
// as viewers show a truncated photo.
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "codec_common.h"

namespace platform {
namespace codec {

namespace {

struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    auto* exit = reinterpret_cast<ErrorExit*>(info->err);
    info->err->format_message(info, exit->message);
    std::longjmp(exit->jump, 1);
}

void OnMessage(j_common_ptr, int) {}

// Nothing here owns memory across a jump out of the library: what libjpeg allocates lives in
// the decompressor (freed by jpeg_destroy_decompress) and the pixels live in `out`, which the
// caller owns and clears after a jump. No local here may have a destructor.
bool DecodeJpegFrame(jpeg_decompress_struct& info, const uint8_t* data, size_t size, Image& out, std::string* error) {
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return Fail(error, "not a JPEG image");
    if (!FitsLimits(info.image_width, info.image_height, 1)) return Fail(error, "image too large");
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const size_t width = info.output_width, height = info.output_height;
    out.frames.emplace_back();
    std::vector<uint8_t>& pixels = out.frames.back().pixels;
    pixels.assign(width * height * 4, 0);
    // Rows a damaged file never reaches stay black and opaque.
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + static_cast<size_t>(info.output_scanline) * width * 4;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    }
    jpeg_abort_decompress(&info);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Image& out, std::string* error) {
    out = Image();
    out.format = Format::Jpeg;
    if (size > ULONG_MAX) return Fail(error, "file too large");
    jpeg_decompress_struct info;
    ErrorExit errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnError;
    errors.manager.emit_message = OnMessage;
    errors.message[0] = '\0';
    jpeg_create_decompress(&info);
    // The decoder's state is kept in `info` and `out`, not in locals changed after this point.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        out = Image();  // frees the pixels of a frame the jump left half decoded
        out.format = Format::Jpeg;
        if (error) *error = errors.message[0] ? errors.message : "corrupt JPEG";
        return false;
    }
    const bool ok = DecodeJpegFrame(info, data, size, out, error);
    jpeg_destroy_decompress(&info);
    if (!ok) out.frames.clear();
    return ok;
}

}  // namespace codec
}  // namespace platform
