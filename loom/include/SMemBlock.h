// One block of the chained block allocator behind linked lists and hash maps: an 8-byte
// header linking the next block, then the elements. The chain's owner frees it at once.
// The header is padded where a pointer is 4 bytes, so that elements holding 64-bit values
// stay 8-byte aligned in 32-bit builds too.
#pragma once

#include <windows.h>

namespace LOOM {

struct alignas(8) SMemBlock {
    SMemBlock* next_;

    void* Data() { return this + 1; }

    // Allocates a block for n elements of elementSize bytes and links it at the head of the
    // chain. Null when n x elementSize + 8 does not fit in 32 bits or memory runs out.
    static SMemBlock* Create(SMemBlock*& head, UINT n, UINT elementSize);
    static void FreeChain(SMemBlock* first);
};

static_assert(sizeof(SMemBlock) == 8, "the block header is 8 bytes");

}  // namespace LOOM
