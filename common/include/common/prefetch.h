// Asking the processor for memory shortly before it is used. A packet that one core wrote and
// another reads or overwrites otherwise stalls that core on each of its cache lines in turn;
// asked for one packet ahead, the lines arrive while the packet before is handled.
// Hints only: nothing is read or written, and any address may be given.
#pragma once

#include <cstddef>

namespace prefetch_detail {
// A packet's worth at most: a larger block is no longer one step ahead of its use.
constexpr size_t kMostBytes = 4096;
constexpr size_t kLine = 64;
}  // namespace prefetch_detail

// For reading `length` bytes at `p`.
inline void prefetchForRead(const void* p, size_t length) {
  const char* bytes = static_cast<const char*>(p);
  const size_t n = length < prefetch_detail::kMostBytes ? length : prefetch_detail::kMostBytes;
  for (size_t i = 0; i < n; i += prefetch_detail::kLine) __builtin_prefetch(bytes + i, 0, 3);
}

// For overwriting `length` bytes at `p`: the lines are taken for this core, so that the stores
// that follow need not wait for other cores to let them go.
inline void prefetchForWrite(void* p, size_t length) {
  char* bytes = static_cast<char*>(p);
  const size_t n = length < prefetch_detail::kMostBytes ? length : prefetch_detail::kMostBytes;
  for (size_t i = 0; i < n; i += prefetch_detail::kLine) {
#if defined(__x86_64__) || defined(__i386__)
    // Written out: the compiler gives the write hint only to code built for processors that have
    // it, while older ones run the instruction as a no-op.
    __asm__ __volatile__("prefetchw %0" : : "m"(bytes[i]));
#else
    __builtin_prefetch(bytes + i, 1, 3);
#endif
  }
}
