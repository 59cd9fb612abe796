#include "common/idle_give_back.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Registry {
  std::mutex lock;
  std::vector<IdleGiveBack::Member*> members;  // guarded by lock
  IdleGiveBack::Compaction compaction;          // guarded by lock
  bool busySinceCompaction = false;             // guarded by lock
  bool started = false;                         // guarded by lock
};

// Never freed: a part may leave while the program's statics are destroyed.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

void lookEverySecond() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(IdleGiveBack::kLookMs));
    IdleGiveBack::lookNow();
  }
}

}  // namespace

IdleGiveBack::Member::Member(Look look) : look_(std::move(look)) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.members.push_back(this);
}

IdleGiveBack::Member::~Member() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.members.erase(std::find(r.members.begin(), r.members.end(), this));
}

void IdleGiveBack::compactWith(Compaction compaction) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.compaction = std::move(compaction);
}

bool IdleGiveBack::start() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.started) return true;
  try {
    // Runs until the process ends, as the program's other service threads do.
    std::thread(&lookEverySecond).detach();
  } catch (const std::system_error&) {
    return false;
  }
  r.started = true;
  return true;
}

bool IdleGiveBack::lookNow() {
  Registry& r = registry();
  Compaction compaction;
  {
    std::lock_guard<std::mutex> g(r.lock);
    bool busy = false;
    // Every part looks, so that each quiet one gives its room back now.
    for (Member* member : r.members) busy = member->look_() || busy;
    if (busy) {
      r.busySinceCompaction = true;
      return false;
    }
    if (!r.busySinceCompaction) return false;
    r.busySinceCompaction = false;
    compaction = r.compaction;
  }
  if (compaction) compaction();
  return true;
}
