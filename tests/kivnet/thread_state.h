// What this process's threads are doing, as the kernel sees them: tests that need a thread
// asleep before they go on poll for it instead of waiting a fixed time.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

// Whether thread `tid` of this process sleeps on a lock (in the futex call).
inline bool asleepOnALock(pid_t tid) {
  if (tid == 0) return false;
  std::ifstream calls("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long current = -1;
  calls >> current;
  return current == SYS_futex;
}

// The ids of this process's threads.
inline std::set<pid_t> threadsOfThisProcess() {
  std::set<pid_t> threads;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') threads.insert(pid_t(std::stol(entry->d_name)));
    }
    closedir(tasks);
  }
  return threads;
}

// Asks `settled` again, giving the processor up in between, until it holds or a bound that no
// healthy run comes near has passed; whether it held.
template <class Condition>
bool pollUntil(Condition settled) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!settled()) {
    if (std::chrono::steady_clock::now() > bound) return false;
    std::this_thread::yield();
  }
  return true;
}
