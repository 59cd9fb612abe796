#pragma once

#include <string>

namespace kiv {

// Reads a whole file as bytes into `out`. A file that cannot be opened leaves
// `out` untouched and gives false; so does a read error, after which `out`
// holds what was read before it.
bool readWholeFile(const std::string& path, std::string& out);

}  // namespace kiv
