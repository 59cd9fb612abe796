#include "image_probe.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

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
  for (size_t i = 3; i < pixels.size(); i += 4) info.maxAlpha = std::max<int>(info.maxAlpha, pixels[i]);
  return info;
}

}  // namespace

ImageInfo probePng(const std::string& path) {
  png_image image;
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
    info.error = GifErrorString(gif->Error);
  } else {
    info.ok = true;
    info.width = gif->SWidth;
    info.height = gif->SHeight;
    info.frames = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock block;
      info.delays.push_back(DGifSavedExtensionToGCB(gif, i, &block) == GIF_OK ? block.DelayTime : -1);
    }
  }
  DGifCloseFile(gif, &error);
  return info;
}

ImageInfo probeIco(const std::string& path) {
  ImageInfo info;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (bytes.size() < 6 || u16(0) != 0 || u16(2) != 1) {
    info.error = "not an icon file";
    return info;
  }
  unsigned count = u16(4);
  for (unsigned i = 0; i < count; ++i) {
    size_t entry = 6 + 16 * i;
    if (entry + 16 > bytes.size()) {
      info.error = "truncated directory";
      return info;
    }
    unsigned size = u32(entry + 8), offset = u32(entry + 12);
    if (offset + size > bytes.size()) {
      info.error = "entry outside the file";
      return info;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ImageInfo picture = decodePng(image, true, bytes.data() + offset, size, path);
    int declared = bytes[entry] == 0 ? 256 : bytes[entry];
    if (!picture.ok || picture.width != declared || picture.height != declared) {
      info.error = "entry " + std::to_string(i) + " does not decode at its declared size";
      return info;
    }
    info.iconSizes.push_back(picture.width);
  }
  info.ok = count > 0;
  return info;
}
