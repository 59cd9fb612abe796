// Internal to the platform layer: storage for a process-wide object that is built on first
// use and never destroyed. The layer's tables and backends use it because detached threads
// may still reach them while the process exits and its statics go away.
// Thread: construction is a function-local static, so the first use may come from any thread.
#ifndef HARLUNE_PLATFORM_NEVER_DESTROYED_H
#define HARLUNE_PLATFORM_NEVER_DESTROYED_H

#include <new>
#include <utility>

namespace platform {

template <class T>
class NeverDestroyed {
 public:
  template <class... Args>
  explicit NeverDestroyed(Args&&... args) {
    new (&storage_) T(std::forward<Args>(args)...);
  }
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  T& get() { return *std::launder(reinterpret_cast<T*>(&storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform

#endif
