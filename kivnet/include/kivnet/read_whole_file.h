#pragma once

#include <cstddef>
#include <string>

namespace kiv {

// Reads a whole file as bytes into `out`. A file that cannot be opened leaves
// `out` untouched and gives false; so does a read error, after which `out`
// holds what was read before it. Only a regular file is read: a link at the
// path is not followed, and a pipe is not waited on.
bool readWholeFile(const std::string& path, std::string& out);

// kNotAFile: a link, a pipe or another thing that is not a regular file.
enum class CappedRead { kMissing, kRead, kTooLarge, kError, kNotAFile };

// Reads a whole file of at most `limit` bytes into `out`; reading stops as
// soon as the file proves longer, so a huge file costs no more than the cap.
// `out` is untouched for kMissing and kNotAFile and unspecified for kTooLarge
// and kError.
CappedRead readWholeFileCapped(const std::string& path, size_t limit, std::string& out);

}  // namespace kiv
