// The allocation functions behind every string block, array and hash-map node of the
// framework. They pass straight to the C runtime so that blocks can be resized in place.
#pragma once

#include <cstddef>

namespace LOOM {

void* MemMalloc(size_t size);
void* MemCalloc(size_t count, size_t size);
void* MemRealloc(void* block, size_t size);
void MemFree(void* block);

}  // namespace LOOM
