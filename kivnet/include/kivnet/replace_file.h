#pragma once

#include <string>

namespace kiv {

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`, so that a write cut short never leaves a damaged file at `path`:
// readers see the old content or the new. False (and `path` unchanged) when
// the temporary file cannot be written or renamed.
bool replaceFileContents(const std::string& path, const std::string& bytes);

}  // namespace kiv
