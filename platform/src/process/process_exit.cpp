/*
 * Reports the end of a child process: a detached thread waits for it, turns its wait status into
 * an exit code and marks the process object and then its first thread ended, which wakes their
 * waiters. Code and flag change together under the object's lock, so exitCode never sees the end
 * without the code.
 */
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "process_object.h"
#include "process_query.h"

namespace platform {

DWORD ProcessObject::exitCode() {
  std::lock_guard<std::mutex> g(lock());
  return ended_ ? exitCode_ : STILL_ACTIVE;
}

void ProcessThreadObject::markEnded() {
  std::lock_guard<std::mutex> g(lock());
  ended_ = true;
  wakeWaiters();
}

void ProcessObject::markEnded(DWORD exitCode) {
  {
    std::lock_guard<std::mutex> g(lock());
    exitCode_ = exitCode;
    ended_ = true;
    wakeWaiters();
  }
  // Done after the block, so the process's lock is released before the thread object's is taken.
  thread_->markEnded();
}

void watchProcess(Ref<ProcessObject> process) {
  std::thread([process]() {
    int status = 0;
    pid_t r;
    while ((r = waitpid(process->pid(), &status, 0)) < 0 && errno == EINTR) {
    }
    DWORD code;
    if (r < 0) {
      code = static_cast<DWORD>(-1);  // reaped by someone else: the status is lost
    } else if (WIFEXITED(status)) {
      code = static_cast<DWORD>(WEXITSTATUS(status));
    } else {
      // Signal 9, for example, gives 137.
      code = 128 + static_cast<DWORD>(WTERMSIG(status));  // as shells report a signal
    }
    process->markEnded(code);
  }).detach();
}

}  // namespace platform

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (lpExitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::Ref<platform::ProcessObject> p = platform::referenceHandleAs<platform::ProcessObject>(hProcess);
  if (p) {
    *lpExitCode = p->exitCode();
    return TRUE;
  }
  if (platform::openedProcessExitCode(hProcess, lpExitCode)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
