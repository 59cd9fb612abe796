/*
 * Appends the non-empty pieces to `out` without clearing it: "a,,b" split at ',' adds "a" and "b".
 */
#include "kivnet/split_string.h"

namespace kiv {

void splitString(const std::string& text, char separator, std::vector<std::string>& out) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.emplace_back(text, start, end - start);
    start = end + 1;
  }
}

}  // namespace kiv
