#include "kivnet/session_mutex.h"

#include <exception>

namespace kiv {
namespace udpcomm {

void SessionMutex::lock() {
  mutex_.lock();
  ++depth_;
}

void SessionMutex::unlock() {
  std::vector<Completion> completions;
  if (--depth_ == 0) completions.swap(completions_);
  mutex_.unlock();
  if (!completions.empty()) run(completions);
}

void SessionMutex::defer(Completion completion) { completions_.push_back(std::move(completion)); }

void SessionMutex::run(std::vector<Completion>& completions) {
  for (auto& completion : completions) {
    // A caller's exception must not keep the next caller from hearing its result.
    try {
      completion();
    } catch (const std::exception& e) {
      log_.log("completion threw: %s\n", e.what());
    } catch (...) {
      log_.log("completion threw an unknown exception\n");
    }
  }
}

}  // namespace udpcomm
}  // namespace kiv
