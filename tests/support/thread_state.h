// What the threads of this process (or of a peer process) are doing, as the kernel sees them:
// tests that need a thread asleep (on a lock, in a write) before they go on poll for it instead
// of waiting a fixed time.
// Shared by the test targets of several pieces.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

// Whether thread `tid` of this process sleeps in the system call `number` (SYS_writev, ...).
inline bool sleepsIn(pid_t tid, long number) {
  if (tid == 0) return false;
  std::ifstream calls("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long current = -1;
  calls >> current;
  return current == number;
}

// Whether thread `tid` of this process sleeps on a lock (in the futex call).
inline bool asleepOnALock(pid_t tid) { return sleepsIn(tid, SYS_futex); }

// The ids of the threads of `process` ("self" or a process id).
inline std::set<pid_t> threadsOf(const std::string& process) {
  std::set<pid_t> threads;
  if (DIR* tasks = opendir(("/proc/" + process + "/task").c_str())) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') threads.insert(pid_t(std::stol(entry->d_name)));
    }
    closedir(tasks);
  }
  return threads;
}

// The ids of this process's threads. A sanitizer's runtime starts a thread of its own beside the
// process's first new thread: one started and joined before the first count keeps it out of the
// difference between two counts.
inline std::set<pid_t> threadsOfThisProcess() {
  static const bool runtimeThreadsStarted = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)runtimeThreadsStarted;
  return threadsOf("self");
}

// Whether any thread of this process sleeps in the system call `number`.
inline bool someThreadSleepsIn(long number) {
  for (pid_t tid : threadsOfThisProcess())
    if (sleepsIn(tid, number)) return true;
  return false;
}

// The calling thread's id, as the kernel names it.
inline pid_t currentThreadId() { return pid_t(syscall(SYS_gettid)); }

// Asks `settled` again, giving the processor up in between, until it holds or a bound that no
// healthy run comes near has passed (longer for what waits on a whole program); whether it held.
template <class Condition>
bool pollUntil(Condition settled, std::chrono::milliseconds within = std::chrono::seconds(5)) {
  const auto bound = std::chrono::steady_clock::now() + within;
  while (!settled()) {
    if (std::chrono::steady_clock::now() > bound) return false;
    std::this_thread::yield();
  }
  return true;
}
