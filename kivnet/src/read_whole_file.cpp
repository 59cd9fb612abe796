#include "kivnet/read_whole_file.h"

#include <cstdio>
#include <limits>

namespace kiv {

CappedRead readWholeFileCapped(const std::string& path, size_t limit, std::string& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return CappedRead::kMissing;
  out.clear();
  char piece[4096];
  size_t got;
  CappedRead result = CappedRead::kRead;
  while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) {
    if (got > limit - out.size()) {
      result = CappedRead::kTooLarge;
      break;
    }
    out.append(piece, got);
  }
  if (result == CappedRead::kRead && std::ferror(file) != 0) result = CappedRead::kError;
  std::fclose(file);
  return result;
}

bool readWholeFile(const std::string& path, std::string& out) {
  return readWholeFileCapped(path, std::numeric_limits<size_t>::max(), out) == CappedRead::kRead;
}

}  // namespace kiv
