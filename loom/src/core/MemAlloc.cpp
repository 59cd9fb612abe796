/*
 * Forwards to the C runtime heap; release these blocks with MemFree, not delete or another
 * allocator.
 */
#include "MemAlloc.h"

#include <cstdlib>

namespace LOOM {

void* MemMalloc(size_t size) { return std::malloc(size); }

void* MemCalloc(size_t count, size_t size) { return std::calloc(count, size); }

void* MemRealloc(void* block, size_t size) { return std::realloc(block, size); }

void MemFree(void* block) { std::free(block); }

}  // namespace LOOM
