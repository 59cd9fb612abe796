#pragma once

#include <string>

namespace kiv {

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk and
// moves it over `path`, so that a write cut short never leaves a damaged file
// at `path`: readers see the old content or the new. False (and `path`
// unchanged) when the temporary file cannot be written or moved; the last
// error then tells why.
bool replaceFileContents(const std::wstring& path, const std::string& bytes);

// The same for a path in the system code page.
bool replaceFileContents(const std::string& path, const std::string& bytes);

}  // namespace kiv
