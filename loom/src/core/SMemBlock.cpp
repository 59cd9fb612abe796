/*
 * Allocates memory blocks linked into a caller's list, newest first, and frees a whole list at
 * once.
 */
#include "SMemBlock.h"

#include <cstdint>

#include "MemAlloc.h"

namespace LOOM {

SMemBlock* SMemBlock::Create(SMemBlock*& head, UINT n, UINT elementSize) {
    // Computed in 64 bits, so a large n * elementSize cannot wrap to a small allocation.
    uint64_t bytes = static_cast<uint64_t>(n) * elementSize + sizeof(SMemBlock);
    if (bytes > UINT32_MAX) return nullptr;
    auto* block = static_cast<SMemBlock*>(MemMalloc(static_cast<size_t>(bytes)));
    if (!block) return nullptr;
    block->next_ = head;
    head = block;
    return block;
}

void SMemBlock::FreeChain(SMemBlock* first) {
    while (first) {
        SMemBlock* next = first->next_;
        MemFree(first);
        first = next;
    }
}

}  // namespace LOOM
