// Named mutexes are shared by the processes of one user, as by those of one Windows session.
// Each process that has one open holds its lock file (lock_file.h) in the user's folder of
// named objects: a shared lock on one byte says the mutex exists, and an exclusive lock on
// another byte is held while a thread of this process owns it. The kernel drops both when the
// process ends however it ends, so a killed owner never blocks the next one.
//
// Within the process every handle of a name leads to one object, so recursion and
// ReleaseMutex work as for unnamed mutexes. A thread that waits while another process
// owns the mutex is woken by a pump thread that retries the lock at short intervals.
#include "named_mutex.h"

#include <fcntl.h>

#include <platform/kernel_object.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "lock_file.h"
#include "objects.h"
#include "shared_name.h"

namespace platform {

namespace {

constexpr char kPrefix[] = "harlune.mutex.";
constexpr auto kRetryInterval = std::chrono::milliseconds(20);

// Byte ranges of the lock file: a guard held while a process opens or closes the mutex,
// a shared lock that every process with the mutex open holds, and the ownership.
constexpr off_t kGuardByte = 0;
constexpr off_t kUsersByte = 1;
constexpr off_t kOwnerByte = 2;

class NamedMutexObject;

// The named mutexes this process has handles to; each entry holds a reference while its
// object has handles.
std::mutex registryLock;
std::map<std::string, NamedMutexObject*> registry;

class NamedMutexObject final : public MutexObject {
 public:
  NamedMutexObject(LockFile file, std::string name)
      : MutexObject(true), file_(std::move(file)), lockFd_(file_.fd()), name_(std::move(name)) {
    pump_ = std::thread([this] { pump(); });
  }

  ~NamedMutexObject() override {
    {
      std::lock_guard<std::mutex> g(lock());
      stopping_ = true;
      pumpWake_.notify_one();
    }
    pump_.join();
    unclaimShared();
    file_.leave(kGuardByte, kUsersByte);
  }

  // Called with registryLock held.
  void addHandle() { ++handles_; }

  // Called with registryLock held; true when that was the last handle, and the registry's
  // reference now belongs to the caller.
  bool dropHandle() {
    if (--handles_ > 0) return false;
    auto it = registry.find(name_);
    if (it != registry.end() && it->second == this) registry.erase(it);
    return true;
  }

  void onHandleClosed() override {
    Ref<NamedMutexObject> dropped;
    std::lock_guard<std::mutex> g(registryLock);
    if (dropHandle()) dropped = Ref<NamedMutexObject>::adopt(this);
  }

 protected:
  bool claimShared() const override {
    if (fileLocked_) return true;
    if (lockByte(lockFd_, F_WRLCK, kOwnerByte, false)) {
      fileLocked_ = true;
      // The claim may not be taken up (a wait for several objects); the pump gives it back.
      pumpWake_.notify_one();
      return true;
    }
    wanted_ = true;
    pumpWake_.notify_one();
    return false;
  }

  void unclaimShared() override {
    if (!fileLocked_) return;
    unlockByte(lockFd_, kOwnerByte);
    fileLocked_ = false;
  }

 private:
  void pump() {
    std::unique_lock<std::mutex> g(lock());
    for (;;) {
      if (stopping_) return;
      if (!owned()) unclaimShared();
      if (!wanted_ || owned()) {
        pumpWake_.wait(g);
        continue;
      }
      if (lockByte(lockFd_, F_WRLCK, kOwnerByte, false)) {
        fileLocked_ = true;
        wakeWaiters();
        // Nobody took it: no thread here waits any more.
        if (!owned()) wanted_ = false;
        continue;
      }
      pumpWake_.wait_for(g, kRetryInterval);
    }
  }

  const LockFile file_;
  const int lockFd_;
  const std::string name_;
  unsigned handles_ = 0;  // guarded by registryLock
  // Guarded by lock().
  mutable bool fileLocked_ = false;
  mutable bool wanted_ = false;
  bool stopping_ = false;
  mutable std::condition_variable pumpWake_;
  std::thread pump_;
};

// Gives the object a new handle; registryLock held by the caller's guard, which must be let
// go before a reference handed back in *dropped goes.
HANDLE addHandle(NamedMutexObject* m, Ref<NamedMutexObject>* dropped) {
  m->addHandle();
  HANDLE h = insertHandle(Ref<KernelObject>(Ref<NamedMutexObject>::share(m)));
  // A handle that was never made is never closed.
  if (!h && m->dropHandle()) *dropped = Ref<NamedMutexObject>::adopt(m);
  return h;
}

HANDLE openShared(const std::wstring& wideName, bool create, BOOL initialOwner) {
  std::string name;
  if (!sharedName(wideName, &name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  Ref<NamedMutexObject> dropped;
  std::unique_lock<std::mutex> registered(registryLock);
  auto it = registry.find(name);
  if (it != registry.end()) {
    HANDLE h = addHandle(it->second, &dropped);
    registered.unlock();
    if (h) SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
  }

  LockFile file = LockFile::openGuarded(kPrefix, name, 0600, kGuardByte);
  if (!file.isOpen()) return nullptr;
  const int fd = file.fd();
  const bool fresh = lockByte(fd, F_WRLCK, kUsersByte, false);
  if (fresh && !create) {
    file.removeName();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (!file.shareUsers(kUsersByte, fresh)) return nullptr;
  unlockByte(fd, kGuardByte);

  NamedMutexObject* m = makeRef<NamedMutexObject>(std::move(file), name).detach();
  registry[name] = m;  // takes the creation reference
  HANDLE h = addHandle(m, &dropped);
  registered.unlock();
  if (!h) return nullptr;
  // Only the creator's initial ownership is honoured.
  if (fresh && initialOwner) m->acquireInitial(currentWaiter());
  SetLastError(fresh ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return h;
}

}  // namespace

HANDLE createNamedMutex(BOOL initialOwner, const std::wstring& name) { return openShared(name, true, initialOwner); }

HANDLE openNamedMutex(const std::wstring& name) { return openShared(name, false, FALSE); }

}  // namespace platform
