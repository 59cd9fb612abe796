// Named semaphores are shared by the processes of one user, as by those of one Windows
// session. Each lives in its lock file (lock_file.h) in the user's folder of named objects:
// the maximum as text, then a process-shared semaphore with the count, mapped by every process
// that has it open; a shared byte lock on the file tells whether any process still does. The
// count is thus mapped from the user's folder too, where nobody else can reach it. As on
// Windows, a semaphore that no process has open any more is gone: the next creator makes it
// anew with its own initial count, even when the last holder died without releasing it.
//
// A thread waiting here is woken by a pump thread of the object, which waits on the
// shared count while some local thread waits, takes one unit and offers it to the local
// waiters, and gives back whatever nobody took.
#include "named_semaphore.h"
#include "live_list.h"
#include "lock_file.h"
#include "shared_name.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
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

constexpr char kPrefix[] = "harlune.sem.";
constexpr long kPumpSliceMs = 100;

// Byte ranges of the lock file: a guard held while a process opens or closes the
// semaphore, and a shared lock that every open handle holds.
constexpr off_t kGuardByte = 0;
constexpr off_t kUsersByte = 1;

// The lock file's content: the maximum as text at the start, the count further on.
constexpr size_t kMaximumTextBytes = 32;
constexpr off_t kCountOffset = 64;
constexpr size_t kFileBytes = kCountOffset + sizeof(sem_t);

mode_t accessMode(LPSECURITY_ATTRIBUTES attributes) { return platform::accessModeOf(attributes, 0600); }

class NamedSemaphoreObject;

// The semaphores this process has open. A pump may hold a unit between taking it from the
// shared count and handing it on or back, also one it took in the slice it began for a waiter
// that has gone. The process's handles are never closed at its exit, so its exit first lets
// every such pump finish that slice, and what it took goes back to the others. Never freed:
// the exit handler walks it.
LiveList<NamedSemaphoreObject>& openSemaphores() {
  static LiveList<NamedSemaphoreObject>* open = new LiveList<NamedSemaphoreObject>;
  return *open;
}

void settleEveryPumpAtExit();

class NamedSemaphoreObject final : public WaitableObject {
 public:
  NamedSemaphoreObject(void* mapping, LockFile file, LONG maximum)
      : mapping_(mapping), sem_(countIn(mapping)), file_(std::move(file)), lockFd_(file_.fd()), maximum_(maximum) {
    static const bool settlesAtExit = atexit(&settleEveryPumpAtExit) == 0;
    if (!settlesAtExit) {
      OutputDebugStringA("NamedSemaphore: cannot register the exit handler; a unit taken as the process exits is lost\n");
    }
    openSemaphores().add(this);
    pump_ = std::thread([this] { pump(); });
  }

  ~NamedSemaphoreObject() override {
    openSemaphores().remove(this);
    stopPump();
    // Whatever the pump still held goes back before this process lets go.
    for (; held_ > 0; --held_) sem_post(sem_);
    file_.leave(kGuardByte, kUsersByte);
    munmap(mapping_, kFileBytes);
  }

  void onHandleClosed() override { stopPump(); }

  // A pump that serves no waiter here any more may still be in the wait it began for one:
  // waits (at most one slice) until it is out of it, by when what it took has gone back.
  void settle() {
    std::unique_lock<std::mutex> g(lock());
    pumpIdle_.wait(g, [this] { return wanted_ || idle_; });
  }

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

  // The last local waiter left (served or not): the pump takes no further unit for nobody.
  // One it takes in the slice under way goes back at once.
  void waitersGone() override { wanted_ = false; }

  void pump() {
    std::unique_lock<std::mutex> g(lock());
    for (;;) {
      for (; held_ > 0; --held_) sem_post(sem_);
      if (stopping_) break;
      if (!wanted_) {
        idle_ = true;
        pumpIdle_.notify_all();
        pumpWake_.wait(g);
        idle_ = false;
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
    idle_ = true;
    pumpIdle_.notify_all();
  }

  static sem_t* countIn(void* mapping) { return reinterpret_cast<sem_t*>(static_cast<char*>(mapping) + kCountOffset); }

  void* const mapping_;
  sem_t* const sem_;
  const LockFile file_;
  const int lockFd_;
  const LONG maximum_;
  // Guarded by lock().
  mutable LONG held_ = 0;
  mutable bool wanted_ = false;
  bool stopping_ = false;
  bool idle_ = false;  // the pump waits for work, holding nothing
  mutable std::condition_variable pumpWake_;
  std::condition_variable pumpIdle_;
  std::thread pump_;
};

void settleEveryPumpAtExit() {
  openSemaphores().forEach([](NamedSemaphoreObject& object) { object.settle(); });
}

// Opens (and with create, makes when no process has it open) the shared semaphore.
HANDLE openShared(const std::wstring& wideName, bool create, LPSECURITY_ATTRIBUTES attributes, LONG initial,
                  LONG maximum) {
  std::string name;
  if (!sharedName(wideName, &name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  const mode_t mode = accessMode(attributes);
  LockFile file = LockFile::openGuarded(kPrefix, name, mode, kGuardByte);
  if (!file.isOpen()) return nullptr;
  const int fd = file.fd();
  const bool fresh = lockByte(fd, F_WRLCK, kUsersByte, false);
  auto fail = [](DWORD error) -> HANDLE {
    SetLastError(error);
    return nullptr;
  };

  void* mapping = MAP_FAILED;
  if (fresh) {
    if (!create) {
      file.removeName();
      return fail(ERROR_FILE_NOT_FOUND);
    }
    // The creation mode passed the umask; the wanted access is set outright.
    fchmod(fd, mode);
    char text[kMaximumTextBytes] = {};
    snprintf(text, sizeof(text), "%d\n", static_cast<int>(maximum));
    // What a holder that died left in the file goes: the semaphore starts anew.
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, kFileBytes) != 0 ||
        pwrite(fd, text, sizeof(text), 0) != static_cast<ssize_t>(sizeof(text))) {
      return fail(ERROR_GEN_FAILURE);
    }
    mapping = mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) return fail(ERROR_GEN_FAILURE);
    sem_init(reinterpret_cast<sem_t*>(static_cast<char*>(mapping) + kCountOffset), 1, static_cast<unsigned>(initial));
  } else {
    struct stat st;
    char text[kMaximumTextBytes] = {};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kFileBytes) ||
        pread(fd, text, sizeof(text) - 1, 0) <= 0 || (maximum = atoi(text)) <= 0) {
      return fail(ERROR_GEN_FAILURE);
    }
    mapping = mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) return fail(ERROR_GEN_FAILURE);
  }
  if (!file.shareUsers(kUsersByte, fresh)) {
    munmap(mapping, kFileBytes);
    return nullptr;
  }
  unlockByte(fd, kGuardByte);

  HANDLE h = insertHandle(platform::makeRef<NamedSemaphoreObject>(mapping, std::move(file), maximum));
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
