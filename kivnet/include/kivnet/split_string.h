#pragma once

#include <string>
#include <vector>

namespace kiv {

// Appends every non-empty piece of `text` between `separator` bytes to `out`
// (which is not cleared first).
void splitString(const std::string& text, char separator, std::vector<std::string>& out);

}  // namespace kiv
