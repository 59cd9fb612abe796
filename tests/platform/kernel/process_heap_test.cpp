/*
 * Checks that HeapCompact on the process heap returns free pages to the system, measured as a drop
 * in the process's resident memory, and that a handle which is no heap is refused.
 */
#include <windows.h>

#include <platform/process_heap.h>

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The process's resident anonymous memory, in KiB.
long residentAnonymousKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number starts after the 8 characters of the label; stol skips the blanks before it and
    // stops at the unit. Without such a line the result is -1.
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  }
  return -1;
}

TEST(ProcessHeap, CompactingTheProcessHeapGivesTheFreePagesBetweenBlocksBack) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's runtime brings an allocator of its own";
#endif
  platform::useReturningProcessHeap();
  // Blocks below the mapping threshold, every second one freed: their pages lie between
  // blocks still in use, where freeing alone leaves them resident.
  constexpr size_t kBlock = 64 << 10;
  constexpr size_t kBlocks = 512;
  std::vector<char*> blocks;
  for (size_t i = 0; i < kBlocks; ++i) {
    char* block = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    // One write per 4096 bytes makes the pages resident; untouched ones would not count in the
    // reading.
    for (size_t at = 0; at < kBlock; at += 4096) block[at] = 1;
    blocks.push_back(block);
  }
  for (size_t i = 0; i < kBlocks; i += 2) std::free(blocks[i]);
  const long freed = residentAnonymousKib();
  // An error set beforehand shows that the call itself stores ERROR_SUCCESS.
  SetLastError(ERROR_INVALID_FUNCTION);
  HeapCompact(GetProcessHeap(), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  const long compacted = residentAnonymousKib();
  // 256 freed blocks of 64 KiB are 16384 KiB; at least half, 8192 KiB, must go.
  EXPECT_LT(compacted, freed - long(kBlocks / 2 * kBlock / 1024 / 2))
      << "resident " << freed << " KiB before, " << compacted << " after";
  for (size_t i = 1; i < kBlocks; i += 2) std::free(blocks[i]);
}

TEST(ProcessHeap, AHandleThatIsNoHeapIsRefused) {
  int notAHeap = 0;
  EXPECT_EQ(HeapCompact(&notAHeap, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
