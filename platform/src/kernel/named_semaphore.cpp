// Named semaphores are machine-wide: a POSIX named semaphore holds the count, and a lock
// file tells whether any process still has the semaphore open. As on Windows, a semaphore
// that no process has open any more is gone: the next creator makes it anew with its own
// initial count, even when the last holder died without releasing it.
//
// A thread waiting here is woken by a pump thread of the object, which waits on the
// shared count while some local thread waits, takes one unit and offers it to the local
// waiters, and gives back whatever nobody took.
#include "named_semaphore.h"
#include "shared_name.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <platform/access_mode.h>
#include <platform/kernel_object.h>
#include <windows.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr const char* kDirectory = kSharedObjectDirectory;
constexpr char kPrefix[] = "harlune.sem.";
constexpr long kPumpSliceMs = 100;

// Byte ranges of the lock file: a guard held while a process opens or closes the
// semaphore, and a shared lock that every open handle holds.
constexpr off_t kGuardByte = 0;
constexpr off_t kUsersByte = 1;

mode_t accessMode(LPSECURITY_ATTRIBUTES attributes) { return platform::accessModeOf(attributes, 0600); }

class NamedSemaphoreObject final : public WaitableObject {
 public:
  NamedSemaphoreObject(sem_t* sem, int lockFd, std::string semName, std::string lockPath, LONG maximum)
      : sem_(sem), lockFd_(lockFd), semName_(std::move(semName)), lockPath_(std::move(lockPath)), maximum_(maximum) {
    pump_ = std::thread([this] { pump(); });
  }

  ~NamedSemaphoreObject() override {
    stopPump();
    // Whatever the pump still held goes back before this process lets go.
    for (; held_ > 0; --held_) sem_post(sem_);
    lockByte(lockFd_, F_WRLCK, kGuardByte, true);
    if (lockByte(lockFd_, F_WRLCK, kUsersByte, false)) {
      sem_unlink(semName_.c_str());
      unlink(lockPath_.c_str());
    }
    sem_close(sem_);
    close(lockFd_);
  }

  void onHandleClosed() override { stopPump(); }

  DWORD post(LONG count, LONG* previous) {
    if (count <= 0) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> g(lock());
    // The count is read and raised in two steps; two processes posting at once may pass
    // the maximum between them.
    int value = 0;
    sem_getvalue(sem_, &value);
    const LONG current = static_cast<LONG>(value) + held_;
    if (count > maximum_ - current) return ERROR_TOO_MANY_POSTS;
    if (previous) *previous = current;
    for (LONG i = 0; i < count; ++i) sem_post(sem_);
    return ERROR_SUCCESS;
  }

 protected:
  // Both run with lock() held, and a unit taken here is either handed to the waiter
  // before the lock is let go or returned by the pump.
  bool isSignalledFor(const Waiter&) const override {
    if (held_ > 0) return true;
    if (sem_trywait(sem_) == 0) {
      ++held_;
      pumpWake_.notify_one();
      return true;
    }
    wanted_ = true;
    pumpWake_.notify_one();
    return false;
  }

  bool acquireFor(Waiter&) override {
    --held_;
    return false;
  }

 private:
  void stopPump() {
    {
      std::lock_guard<std::mutex> g(lock());
      if (stopping_) return;
      stopping_ = true;
      pumpWake_.notify_one();
    }
    pump_.join();
  }

  void pump() {
    std::unique_lock<std::mutex> g(lock());
    for (;;) {
      for (; held_ > 0; --held_) sem_post(sem_);
      if (stopping_) return;
      if (!wanted_) {
        pumpWake_.wait(g);
        continue;
      }
      g.unlock();
      timespec deadline;
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      deadline.tv_nsec += kPumpSliceMs * 1000000L;
      if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
      }
      const bool got = sem_clockwait(sem_, CLOCK_MONOTONIC, &deadline) == 0;
      g.lock();
      if (got) {
        ++held_;
        wakeWaiters();
        // Nobody took it: no thread here waits any more.
        if (held_ > 0) wanted_ = false;
      }
    }
  }

  sem_t* const sem_;
  const int lockFd_;
  const std::string semName_;
  const std::string lockPath_;
  const LONG maximum_;
  // Guarded by lock().
  mutable LONG held_ = 0;
  mutable bool wanted_ = false;
  bool stopping_ = false;
  mutable std::condition_variable pumpWake_;
  std::thread pump_;
};

// Opens (and with create, makes when no process has it open) the shared semaphore.
HANDLE openShared(const std::wstring& wideName, bool create, LPSECURITY_ATTRIBUTES attributes, LONG initial,
                  LONG maximum) {
  std::string name;
  if (!sharedName(wideName, &name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  const std::string lockPath = std::string(kDirectory) + kPrefix + name + ".lock";
  const std::string semName = std::string("/") + kPrefix + name;
  const mode_t mode = accessMode(attributes);

  // The last process to close removes the lock file: a file that went between open and
  // lock is a stale one, and the open starts over.
  int fd = -1;
  for (;;) {
    fd = openLockFile(lockPath, mode);
    if (fd < 0) {
      SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
      return nullptr;
    }
    lockByte(fd, F_WRLCK, kGuardByte, true);
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && lstat(lockPath.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev) {
      break;
    }
    close(fd);
  }
  const bool fresh = lockByte(fd, F_WRLCK, kUsersByte, false);
  auto fail = [fd](DWORD error) -> HANDLE {
    close(fd);
    SetLastError(error);
    return nullptr;
  };

  sem_t* sem;
  if (fresh) {
    if (!create) {
      unlink(lockPath.c_str());
      return fail(ERROR_FILE_NOT_FOUND);
    }
    sem_unlink(semName.c_str());
    sem = sem_open(semName.c_str(), O_CREAT | O_EXCL, mode, static_cast<unsigned>(initial));
    if (sem == SEM_FAILED) return fail(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    // The creation mode passed the umask; the wanted access is set outright.
    chmod((std::string(kDirectory) + "sem." + kPrefix + name).c_str(), mode);
    fchmod(fd, mode);
    char text[32];
    int n = snprintf(text, sizeof(text), "%d\n", static_cast<int>(maximum));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
      sem_close(sem);
      sem_unlink(semName.c_str());
      return fail(ERROR_GEN_FAILURE);
    }
  } else {
    sem = sem_open(semName.c_str(), 0);
    if (sem == SEM_FAILED) return fail(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    char text[32] = {};
    if (pread(fd, text, sizeof(text) - 1, 0) <= 0 || (maximum = atoi(text)) <= 0) {
      sem_close(sem);
      return fail(ERROR_GEN_FAILURE);
    }
  }
  // The shared lock replaces the probe's exclusive one in one step.
  lockByte(fd, F_RDLCK, kUsersByte, false);
  struct flock unlock = {};
  unlock.l_type = F_UNLCK;
  unlock.l_start = kGuardByte;
  unlock.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &unlock);

  HANDLE h = insertHandle(platform::makeRef<NamedSemaphoreObject>(sem, fd, semName, lockPath, maximum));
  if (h) SetLastError(fresh ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return h;
}

}  // namespace

HANDLE createNamedSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum, const std::wstring& name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return openShared(name, true, attributes, initial, maximum);
}

HANDLE createNamedSemaphore(LONG initial, LONG maximum, const std::wstring& name) {
  return createNamedSemaphore(nullptr, initial, maximum, name);
}

HANDLE openNamedSemaphore(const std::wstring& name) { return openShared(name, false, nullptr, 0, 0); }

bool releaseNamedSemaphore(HANDLE h, LONG count, LONG* previous, BOOL* released) {
  Ref<NamedSemaphoreObject> s = referenceHandleAs<NamedSemaphoreObject>(h);
  if (!s) return false;
  DWORD error = s->post(count, previous);
  if (error != ERROR_SUCCESS) SetLastError(error);
  *released = error == ERROR_SUCCESS;
  return true;
}

}  // namespace platform

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR lpName) {
  if (lpName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::openNamedSemaphore(lpName);
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) {
  if (lpName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::wstring wide;
  for (const char* p = lpName; *p; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return platform::openNamedSemaphore(wide);
}
