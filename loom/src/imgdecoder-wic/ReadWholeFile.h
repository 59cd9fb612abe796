// Reads a whole file named by a wide path; the decoders refuse files over kMaxImageFileBytes.
#pragma once

#include <windows.h>

#include <vector>

namespace LOOM {

constexpr size_t kMaxImageFileBytes = size_t{256} << 20;

bool ReadWholeFile(const wchar_t* path, std::vector<BYTE>& bytes);

}  // namespace LOOM
