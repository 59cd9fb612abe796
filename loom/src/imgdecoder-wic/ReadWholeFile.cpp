/*
 * Loads a file into memory in 64 KiB chunks, after turning the wide path into UTF-8 for fopen. A
 * false return leaves the output vector empty, while an empty file returns true with no bytes.
 */
#include "ReadWholeFile.h"

#include <cstdio>
#include <string>

namespace LOOM {

bool ReadWholeFile(const wchar_t* path, std::vector<BYTE>& bytes) {
    bytes.clear();
    if (!path) return false;
    int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, -1, &utf8[0], n, nullptr, nullptr);
    FILE* file = std::fopen(utf8.c_str(), "rb");
    if (!file) return false;
    BYTE chunk[65536];
    size_t got;
    bool ok = true;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Tested before the append, so the vector never grows past the limit; a file of exactly
        // kMaxImageFileBytes is accepted.
        if (bytes.size() + got > kMaxImageFileBytes) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (std::ferror(file)) ok = false;
    std::fclose(file);
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace LOOM
