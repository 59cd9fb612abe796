/*
 * Runs Win32 threads on detached pthreads. CreateThread makes the thread object, its handle and a
 * Waiter, then hands the Waiter and the start routine to threadMain in a StartInfo. The exit code
 * is stored in the thread object under its lock, and markEnded later publishes it and wakes the
 * waiters. The _beginthreadex pair wraps the same path and reports failures through errno.
 */
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <time.h>
#include <sched.h>
#include <unistd.h>

#include <memory>
#include <process.h>

#include "objects.h"
#include "waiter.h"

namespace platform {

void ThreadObject::setExitCode(DWORD code) {
  std::lock_guard<std::mutex> g(lock());
  exitCode_ = code;
}

void ThreadObject::markEnded() {
  std::lock_guard<std::mutex> g(lock());
  ended_ = true;
  wakeWaiters();
}

// A code already stored by setExitCode stays hidden until markEnded has run, so a thread still
// winding down reads as STILL_ACTIVE.
DWORD ThreadObject::exitCode() const {
  std::lock_guard<std::mutex> g(lock());
  return ended_ ? exitCode_ : STILL_ACTIVE;
}

namespace {

struct StartInfo {
  Waiter* waiter;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
};

void* threadMain(void* p) {
  std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(p));
  bindCurrentWaiter(info->waiter);
  DWORD code = info->routine(info->parameter);
  info->waiter->thread_->setExitCode(code);
  return nullptr;
}

}  // namespace

}  // namespace platform

using platform::Ref;
using platform::ThreadObject;
using platform::Waiter;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwCreationFlags & CREATE_SUSPENDED) {
    // Nothing here starts threads suspended, so there is no ResumeThread either.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto thread = platform::makeRef<ThreadObject>();
  // The handle comes before the thread, so running out of handles cannot leave a thread running
  // that the caller knows nothing of.
  HANDLE h = platform::insertHandle(Ref<platform::KernelObject>(thread));
  if (!h) return nullptr;
  auto waiter = std::make_unique<Waiter>(platform::nextThreadId());
  waiter->thread_ = thread;
  DWORD id = waiter->threadId();
  auto info = std::make_unique<platform::StartInfo>(
      platform::StartInfo{waiter.get(), lpStartAddress, lpParameter});

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The thread object, not a join, reports the end of the thread.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (dwStackSize != 0) {
    long page = sysconf(_SC_PAGESIZE);
    size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    size_t size = dwStackSize < minimum ? minimum : dwStackSize;
    // Rounds up to whole pages: with 4096-byte pages, 20000 becomes 5 pages, 20480 bytes.
    size = (size + static_cast<size_t>(page) - 1) / static_cast<size_t>(page) * static_cast<size_t>(page);
    pthread_attr_setstacksize(&attr, size);
  }
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, platform::threadMain, info.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    CloseHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The new thread uses both from here on, and threadMain frees info itself. Until pthread_create
  // succeeds they stay owned here, so a failed start frees them.
  info.release();
  waiter.release();
  if (lpThreadId) *lpThreadId = id;
  return h;
}

void ExitThread(DWORD dwExitCode) {
  Waiter& w = platform::currentWaiter();
  // Stored before pthread_exit, because threadMain never gets to its own setExitCode on this path.
  if (w.thread_) w.thread_->setExitCode(dwExitCode);
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  Ref<ThreadObject> t = platform::referenceHandleAs<ThreadObject>(hThread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = t->exitCode();
  return TRUE;
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    for (;;) pause();
  }
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += dwMilliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(dwMilliseconds % 1000) * 1000000L;
  // Keeps tv_nsec below one second, or the sleep would fail with EINVAL: 0.7 s plus 500 ms gives
  // 1200000000 ns, carried to 1 s and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // The deadline is absolute, so sleeping again after a signal does not lengthen the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

uintptr_t _beginthreadex(void*, unsigned stack_size, _beginthreadex_proc_type start_address,
                         void* arglist, unsigned initflag, unsigned* thrdaddr) {
  // Suspended starts are refused here so that they give EINVAL; CreateThread's own refusal would
  // come out as EAGAIN.
  if (!start_address || (initflag & CREATE_SUSPENDED)) {
    errno = EINVAL;
    return 0;
  }
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, stack_size, start_address, arglist, 0, &id);
  if (!h) {
    errno = EAGAIN;
    return 0;
  }
  if (thrdaddr) *thrdaddr = id;
  return reinterpret_cast<uintptr_t>(h);
}

void _endthreadex(unsigned retval) { ExitThread(retval); }
