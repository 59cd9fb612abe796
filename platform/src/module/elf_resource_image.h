// The resource table of a library file, found in the file's bytes alone, as Windows reads a
// library loaded as a data file: nothing of the file runs and no system loader sees it. The
// table lies alone in a section of its own name (platform/resource_table.h); its pointers become
// offsets into the copy once the file's own relative relocations are applied there, as if the
// library were loaded at address 0. Every count, size and offset the file gives is checked
// against the bytes before it is used.
// Thread: any; it works only on the image it is given.
#ifndef HARLUNE_PLATFORM_ELF_RESOURCE_IMAGE_H
#define HARLUNE_PLATFORM_ELF_RESOURCE_IMAGE_H

#include <platform/resource_table.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// No resource library of ours comes near these; a file beyond them is refused.
constexpr size_t kLargestResourceLibrary = size_t{64} << 20;
constexpr size_t kMostResources = 65536;
constexpr size_t kLongestResourceName = 256;  // characters, without the closing zero

struct ResourceImage {
  // The whole file, relocated by readResourceImage. Left uninitialised until read: a library
  // at the bound is touched once, by the read.
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;
  std::vector<HarluneResourceEntry> entries;  // their texts and data point into `bytes`
};

// Empty when `image->bytes` hold a shared object of this machine with a sound resource table,
// whose entries are then in `image->entries`; else why not. Reads nothing outside the bytes.
std::string readResourceImage(ResourceImage* image);

}  // namespace platform

#endif
