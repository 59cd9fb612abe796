#include "kivnet/session_mutex.h"

#include "common/prefetch.h"

#include <exception>

namespace kiv {
namespace udpcomm {

void SessionMutex::lock() {
  mutex_.lock();
  ++depth_;
}

void SessionMutex::unlock() {
  std::vector<Deferred> completions;
  if (--depth_ == 0 && !completions_.empty()) {
    completions.swap(completions_);
    completions_.swap(spare_);
  }
  mutex_.unlock();
  if (completions.empty()) return;
  run(completions);
  completions.clear();
  // The room goes back for the next run, unless the lock is busy: then it is freed.
  std::unique_lock<std::recursive_mutex> relock(mutex_, std::try_to_lock);
  if (relock.owns_lock() && spare_.capacity() < completions.capacity()) spare_.swap(completions);
}

void SessionMutex::defer(Completion completion) {
  completions_.emplace_back();
  completions_.back().call = std::move(completion);
}

void SessionMutex::deferDelivery(std::shared_ptr<KivDataChannelBase> receiver, int channel, std::string packet) {
  completions_.emplace_back();
  Deferred& delivery = completions_.back();
  delivery.receiver = std::move(receiver);
  delivery.channel = channel;
  delivery.owned = std::move(packet);
}

void SessionMutex::deferLentDelivery(std::shared_ptr<KivDataChannelBase> receiver, int channel,
                                     const std::string& packet) {
  completions_.emplace_back();
  Deferred& delivery = completions_.back();
  delivery.receiver = std::move(receiver);
  delivery.channel = channel;
  delivery.packet = &packet;
}

void SessionMutex::run(std::vector<Deferred>& completions) {
  for (size_t i = 0; i < completions.size(); ++i) {
    Deferred& completion = completions[i];
    // A lent packet was opened on another core: its lines are asked for one delivery ahead.
    if (i + 1 < completions.size() && completions[i + 1].packet != nullptr)
      prefetchForRead(completions[i + 1].packet->data(), completions[i + 1].packet->size());
    // A caller's exception must not keep the next caller from hearing its result.
    try {
      if (completion.receiver)
        completion.receiver->deliver(completion.channel,
                                     completion.packet != nullptr ? *completion.packet : completion.owned);
      else
        completion.call();
    } catch (const std::exception& e) {
      log_.log("completion threw: %s\n", e.what());
    } catch (...) {
      log_.log("completion threw an unknown exception\n");
    }
  }
}

}  // namespace udpcomm
}  // namespace kiv
