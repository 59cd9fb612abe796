// Prepared ciphers of the keys a thread uses again and again (the session
// key of each session it serves), so that a packet does not pay for a key
// schedule. Each thread has a few slots of its own; the least recently used
// one is rekeyed.
//
// Keys leave the caches when their owner is done with them: forgetCachedKey
// wipes every slot holding a key in every thread, at once, also in threads
// that stay idle. One-shot keys (file keys, a key exchange's secret) do not
// belong here: they use an AesCbcCipher of their own.
//
// Locks: the registry lock, then a cache's lock; both are held only to
// choose, mark or wipe slots, never across cipher work, and no other lock is
// taken under them. A slot in use (a ThreadCipher) is marked instead of
// locked, so a thread holding one may call forgetCachedKey.
#pragma once

#include <cstddef>
#include <string>

#include "kivnet/aes_cbc.h"

namespace kiv {

struct ThreadCipherCache;
struct ThreadCipherSlot;

// One use of this thread's prepared cipher for a key: valid while it lives.
// Meant as a temporary in the expression that seals or opens, or for a short
// block; a thread holds one at a time.
class ThreadCipher {
 public:
  ThreadCipher(ThreadCipherCache& cache, ThreadCipherSlot& slot);
  ~ThreadCipher();
  ThreadCipher(ThreadCipher&& other) noexcept;
  ThreadCipher(const ThreadCipher&) = delete;
  ThreadCipher& operator=(const ThreadCipher&) = delete;
  ThreadCipher& operator=(ThreadCipher&&) = delete;

  AesCbcCipher& cipher() const;
  operator AesCbcCipher&() const { return cipher(); }

 private:
  ThreadCipherCache* cache_;
  ThreadCipherSlot* slot_;
};

// This thread's prepared cipher for `key` (16, 24 or 32 bytes, else
// std::logic_error; std::logic_error too when this thread already holds one).
ThreadCipher threadCipherFor(const std::string& key);

// Wipes every slot of every thread that holds `key`, without waiting for any
// thread. A slot in use (by the calling thread or another) is wiped as soon
// as that use ends.
void forgetCachedKey(const std::string& key);

// How many slots, over all threads, hold `key`, a forgotten one still in use
// included (for tests).
size_t cachedKeyCount(const std::string& key);

}  // namespace kiv
