#include "common/idle_give_back.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct Registry {
  std::mutex lock;
  std::vector<IdleGiveBack::Member*> members;  // guarded by lock
  bool busySinceCompaction = false;             // guarded by lock
  bool started = false;                         // guarded by lock
};

// Never freed: a part may leave while the program's statics are destroyed.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

DWORD WINAPI lookEverySecond(LPVOID) {
  for (;;) {
    Sleep(IdleGiveBack::kLookMs);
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

bool IdleGiveBack::start() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.started) return true;
  HANDLE thread = CreateThread(nullptr, 0, &lookEverySecond, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  r.started = true;
  return true;
}

bool IdleGiveBack::lookNow() {
  Registry& r = registry();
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
  }
  if (HeapCompact(GetProcessHeap(), 0) == 0 && GetLastError() != ERROR_SUCCESS) {
    char text[96];
    snprintf(text, sizeof text, "IdleGiveBack: HeapCompact failed, error=%lu\n", static_cast<unsigned long>(GetLastError()));
    OutputDebugStringA(text);
  }
  return true;
}
