#include "allocation_probe.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

thread_local bool probing = false;
thread_local size_t probed = 0;

thread_local const std::string* watchedSecret = nullptr;
thread_local size_t freedHolding = 0;

void noteFree(void* p) {
  if (!p || !watchedSecret || watchedSecret->empty()) return;
  // The whole block as the allocator made it, not only what its owner used.
  size_t size = malloc_usable_size(p);
  if (memmem(p, size, watchedSecret->data(), watchedSecret->size()) != nullptr) ++freedHolding;
}

}  // namespace

// The whole test binary allocates through here; only a probing thread counts.
void* operator new(std::size_t size) {
  if (probing) probed += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  noteFree(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  noteFree(p);
  std::free(p);
}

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

size_t freedBlocksHolding(const std::string& secret, const std::function<void()>& run) {
  freedHolding = 0;
  watchedSecret = &secret;
  try {
    run();
  } catch (...) {
    watchedSecret = nullptr;
    throw;
  }
  watchedSecret = nullptr;
  return freedHolding;
}

}  // namespace kivtest
