#include "allocation_probe.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool probing = false;
thread_local size_t probed = 0;

}  // namespace

// The whole test binary allocates through here; only a probing thread counts.
void* operator new(std::size_t size) {
  if (probing) probed += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kivtest {

size_t bytesAllocatedBy(const std::function<void()>& run) {
  probed = 0;
  probing = true;
  try {
    run();
  } catch (...) {
    probing = false;
    throw;
  }
  probing = false;
  return probed;
}

}  // namespace kivtest
