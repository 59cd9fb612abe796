// Decodes the image files of the resources far enough to know what a reader would get.
#pragma once

#include <string>
#include <vector>

struct ImageInfo {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  int frames = 0;                  // GIF: number of frames; PNG: 1
  std::vector<int> delays;         // GIF: per frame, hundredths of a second
  int maxAlpha = 0;                // PNG: how solid the most solid pixel is
};

ImageInfo probePng(const std::string& path);
ImageInfo probeGif(const std::string& path);
