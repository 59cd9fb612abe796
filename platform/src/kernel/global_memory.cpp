// Global memory blocks. A handle is the address of the block's bytes, so fixed and moveable
// blocks are used alike; the table of live blocks lets bad and freed handles fail instead
// of touching memory.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <platform/never_destroyed.h>

namespace {

struct Block {
  SIZE_T size;
  LONG locks;
};

std::mutex gLock;
std::map<void*, Block>& blocks() {
  static platform::NeverDestroyed<std::map<void*, Block>> table;
  return table.get();
}

// Lock held: the block of a handle, or null with ERROR_INVALID_HANDLE.
Block* blockOf(HGLOBAL mem) {
  auto it = blocks().find(mem);
  if (it == blocks().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  // A zero-byte block still gets bytes of its own, so that its handle is unique.
  void* bytes = (uFlags & GMEM_ZEROINIT) ? std::calloc(dwBytes ? dwBytes : 1, 1) : std::malloc(dwBytes ? dwBytes : 1);
  if (bytes == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(gLock);
  blocks()[bytes] = Block{dwBytes, 0};
  return bytes;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  std::lock_guard<std::mutex> g(gLock);
  Block* block = blockOf(hMem);
  if (block == nullptr) return nullptr;
  Block kept = *block;
  void* bytes = std::realloc(hMem, dwBytes ? dwBytes : 1);
  if (bytes == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((uFlags & GMEM_ZEROINIT) && dwBytes > kept.size) {
    std::memset(static_cast<char*>(bytes) + kept.size, 0, dwBytes - kept.size);
  }
  blocks().erase(hMem);
  blocks()[bytes] = Block{dwBytes, kept.locks};
  return bytes;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> g(gLock);
  Block* block = blockOf(hMem);
  if (block == nullptr) return nullptr;
  ++block->locks;
  return hMem;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> g(gLock);
  Block* block = blockOf(hMem);
  if (block == nullptr) return FALSE;
  if (block->locks > 0) --block->locks;
  // FALSE with NO_ERROR: the block is no longer locked.
  if (block->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  std::lock_guard<std::mutex> g(gLock);
  Block* block = blockOf(hMem);
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (hMem == nullptr) return nullptr;
  std::lock_guard<std::mutex> g(gLock);
  if (blockOf(hMem) == nullptr) return hMem;
  blocks().erase(hMem);
  std::free(hMem);
  return nullptr;
}
