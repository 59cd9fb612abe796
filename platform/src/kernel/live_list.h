// The live objects of one kind in this process, for a walk over all of them (an exit handler).
// Each object adds itself when made and removes itself before it goes.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {

template <class T>
class LiveList {
 public:
  void add(T* item) {
    std::lock_guard<std::mutex> g(lock_);
    items_.push_back(item);
  }

  void remove(T* item) {
    std::lock_guard<std::mutex> g(lock_);
    items_.erase(std::find(items_.begin(), items_.end(), item));
  }

  // Runs `visit` on each live object with the list locked: none can go meanwhile.
  template <class Visit>
  void forEach(Visit visit) {
    std::lock_guard<std::mutex> g(lock_);
    for (T* item : items_) visit(*item);
  }

 private:
  std::mutex lock_;
  std::vector<T*> items_;  // guarded by lock_
};

}  // namespace platform
