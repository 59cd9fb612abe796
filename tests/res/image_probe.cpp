/*
 * Decodes a PNG or GIF in full and reduces it to an ImageInfo. ok turns true only once the pixels
 * or frames have been read; a failure leaves it false and puts the library's message in error.
 * probePng prepares the png_image that decodePng reads through libpng's simplified API, while
 * probeGif works through giflib.
 */
#include "image_probe.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

ImageInfo decodePng(png_image& image, bool fromMemory, const void* data, size_t size, const std::string& path) {
  ImageInfo info;
  int began = fromMemory ? png_image_begin_read_from_memory(&image, data, size)
                         : png_image_begin_read_from_file(&image, path.c_str());
  if (!began) {
    info.error = image.message;
    return info;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    info.error = image.message;
    return info;
  }
  info.ok = true;
  info.width = static_cast<int>(image.width);
  info.height = static_cast<int>(image.height);
  info.frames = 1;
  // Bytes 3, 7, 11 and so on are the alpha of the RGBA pixels; a file without alpha reads as 255
  // throughout.
  for (size_t i = 3; i < pixels.size(); i += 4) info.maxAlpha = std::max<int>(info.maxAlpha, pixels[i]);
  return info;
}

}  // namespace

ImageInfo probePng(const std::string& path) {
  png_image image;
  // libpng wants the structure zeroed and its version set before a read begins, or the begin call
  // fails.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  return decodePng(image, false, nullptr, 0, path);
}

ImageInfo probeGif(const std::string& path) {
  ImageInfo info;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) {
    info.error = GifErrorString(error);
    return info;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // The error has to be taken before DGifCloseFile, which frees gif.
    info.error = GifErrorString(gif->Error);
  } else {
    info.ok = true;
    info.width = gif->SWidth;
    info.height = gif->SHeight;
    info.frames = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock block;
      // A frame without a graphics control block gets -1, so delays keeps one entry per frame.
      info.delays.push_back(DGifSavedExtensionToGCB(gif, i, &block) == GIF_OK ? block.DelayTime : -1);
    }
  }
  DGifCloseFile(gif, &error);
  return info;
}
