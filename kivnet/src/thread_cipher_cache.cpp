#include "kivnet/thread_cipher_cache.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kiv {

// A handful of keys covers a thread's working set (the session key of each
// session it serves).
constexpr size_t kThreadCipherSlots = 4;

struct ThreadCipherSlot {
  AesCbcCipher cipher;
  uint64_t lastUse = 0;
  // Its key was forgotten while its owner was using it.
  bool forgetAfterUse = false;

  void wipe() {
    cipher.reset();
    lastUse = 0;
    forgetAfterUse = false;
  }
};

struct ThreadCipherCache;

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<ThreadCipherCache*> caches;  // guarded by mutex
};

// Owned jointly by this function and every thread's cache: it lives until the
// last of them lets go, even for threads that end after static destruction.
std::shared_ptr<Registry> registry() {
  static const std::shared_ptr<Registry> instance = std::make_shared<Registry>();
  return instance;
}

}  // namespace

// The lock is held only to choose, mark or wipe a slot, never across cipher
// work: the slot in use is marked instead, so that nobody else wipes or rekeys
// it, and its owner works on it without the lock.
struct ThreadCipherCache {
  ThreadCipherCache();
  ~ThreadCipherCache();
  ThreadCipherCache(const ThreadCipherCache&) = delete;
  ThreadCipherCache& operator=(const ThreadCipherCache&) = delete;

  std::mutex mutex;
  // Guarded by mutex, but for the slot in use: its owner works on it without
  // the lock, and others only read its key.
  ThreadCipherSlot slots[kThreadCipherSlots];
  uint64_t clock = 0;                          // owner's thread only
  ThreadCipherSlot* inUse = nullptr;           // written by the owner under mutex
  const std::shared_ptr<Registry> registry_ = registry();
};

namespace {

ThreadCipherCache& thisThreadsCache() {
  thread_local ThreadCipherCache cache;
  return cache;
}

// Calls `visit` on every cache under its lock.
template <typename Visit>
void forEachCache(Visit visit) {
  std::shared_ptr<Registry> held = registry();
  Registry& r = *held;
  std::lock_guard<std::mutex> registryLock(r.mutex);
  for (ThreadCipherCache* cache : r.caches) {
    std::lock_guard<std::mutex> cacheLock(cache->mutex);
    visit(*cache);
  }
}

}  // namespace

ThreadCipherCache::ThreadCipherCache() {
  Registry& r = *registry_;
  std::lock_guard<std::mutex> lock(r.mutex);
  r.caches.push_back(this);
}

ThreadCipherCache::~ThreadCipherCache() {
  // Out of the registry first: nobody reaches the slots once they are wiped
  // by their destructors.
  Registry& r = *registry_;
  std::lock_guard<std::mutex> lock(r.mutex);
  r.caches.erase(std::remove(r.caches.begin(), r.caches.end(), this), r.caches.end());
}

ThreadCipher::ThreadCipher(ThreadCipherCache& cache, ThreadCipherSlot& slot) : cache_(&cache), slot_(&slot) {}

ThreadCipher::ThreadCipher(ThreadCipher&& other) noexcept : cache_(other.cache_), slot_(other.slot_) {
  other.cache_ = nullptr;
  other.slot_ = nullptr;
}

ThreadCipher::~ThreadCipher() {
  if (cache_ == nullptr) return;
  std::lock_guard<std::mutex> lock(cache_->mutex);
  if (slot_->forgetAfterUse) slot_->wipe();
  cache_->inUse = nullptr;
}

AesCbcCipher& ThreadCipher::cipher() const { return slot_->cipher; }

ThreadCipher threadCipherFor(const std::string& key) {
  if (!isAesKeyLength(key.size())) throw std::logic_error("AES-CBC: invalid key length");
  ThreadCipherCache& cache = thisThreadsCache();
  if (cache.inUse != nullptr) throw std::logic_error("AES-CBC: this thread already holds a cached cipher");
  std::lock_guard<std::mutex> lock(cache.mutex);
  ThreadCipherSlot* chosen = nullptr;
  size_t victim = 0;
  for (size_t i = 0; i < kThreadCipherSlots && chosen == nullptr; ++i) {
    if (cache.slots[i].cipher.hasKey(key.data(), key.size())) chosen = &cache.slots[i];
    if (cache.slots[i].lastUse < cache.slots[victim].lastUse) victim = i;
  }
  if (chosen == nullptr) {
    chosen = &cache.slots[victim];
    chosen->cipher.setKey(key.data(), key.size());
  }
  chosen->lastUse = ++cache.clock;
  cache.inUse = chosen;
  return ThreadCipher(cache, *chosen);
}

void forgetCachedKey(const std::string& key) {
  if (!isAesKeyLength(key.size())) return;
  forEachCache([&key](ThreadCipherCache& cache) {
    for (ThreadCipherSlot& slot : cache.slots) {
      if (!slot.cipher.hasKey(key.data(), key.size())) continue;
      // Its owner works on it without the lock: only the end of the use wipes it.
      if (cache.inUse == &slot)
        slot.forgetAfterUse = true;
      else
        slot.wipe();
    }
  });
}

size_t cachedKeyCount(const std::string& key) {
  size_t count = 0;
  forEachCache([&key, &count](ThreadCipherCache& cache) {
    for (ThreadCipherSlot& slot : cache.slots) {
      if (slot.cipher.hasKey(key.data(), key.size())) ++count;
    }
  });
  return count;
}

}  // namespace kiv
