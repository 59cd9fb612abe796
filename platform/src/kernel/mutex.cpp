#include "named_mutex.h"
#include "objects.h"
#include "waiter.h"

namespace platform {

bool MutexObject::acquireFor(Waiter& w) {
  if (owner_ == &w) {
    ++recursion_;
    return false;
  }
  owner_ = &w;
  recursion_ = 1;
  addRef();
  {
    std::lock_guard<std::mutex> g(w.ownedLock_);
    ownedPrev_ = nullptr;
    ownedNext_ = w.ownedHead_;
    if (w.ownedHead_) w.ownedHead_->ownedPrev_ = this;
    w.ownedHead_ = this;
  }
  bool abandoned = abandoned_;
  abandoned_ = false;
  return abandoned;
}

DWORD MutexObject::releaseBy(Waiter& caller) {
  std::unique_lock<std::mutex> g(lock());
  if (owner_ != &caller) return ERROR_NOT_OWNER;
  if (--recursion_ > 0) return ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> og(caller.ownedLock_);
    if (ownedPrev_) ownedPrev_->ownedNext_ = ownedNext_;
    else caller.ownedHead_ = ownedNext_;
    if (ownedNext_) ownedNext_->ownedPrev_ = ownedPrev_;
    ownedPrev_ = ownedNext_ = nullptr;
  }
  owner_ = nullptr;
  wakeWaiters();
  if (owner_ == nullptr) unclaimShared();
  g.unlock();
  release();  // the owner list's reference
  return ERROR_SUCCESS;
}

bool MutexObject::acquireInitial(Waiter& w) {
  std::lock_guard<std::mutex> g(lock());
  if (!isSignalledFor(w)) return false;
  acquireFor(w);
  return true;
}

void MutexObject::abandon(Waiter& owner) {
  std::lock_guard<std::mutex> g(lock());
  if (owner_ != &owner) return;
  owner_ = nullptr;
  recursion_ = 0;
  abandoned_ = true;
  wakeWaiters();
  if (owner_ == nullptr) unclaimShared();
}

void abandonOwnedMutexes(Waiter& w) {
  // The ending thread is the only one that changes its list now: it neither waits nor
  // releases any more.
  for (;;) {
    MutexObject* m;
    {
      std::lock_guard<std::mutex> g(w.ownedLock_);
      m = w.ownedHead_;
      if (!m) return;
      w.ownedHead_ = m->ownedNext_;
      if (w.ownedHead_) w.ownedHead_->ownedPrev_ = nullptr;
      m->ownedPrev_ = m->ownedNext_ = nullptr;
    }
    m->abandon(w);
    m->release();
  }
}

}  // namespace platform

using platform::MutexObject;

static HANDLE createMutex(BOOL initialOwner) {
  auto m = platform::Ref<MutexObject>::adopt(new MutexObject);
  // Nobody else knows the handle before it is returned, so owning it afterwards is safe.
  HANDLE h = platform::insertHandle(platform::Ref<platform::KernelObject>(m));
  if (!h) return nullptr;
  if (initialOwner) m->acquireInitial(platform::currentWaiter());
  SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
  if (lpName == nullptr) return createMutex(bInitialOwner);
  std::wstring wide;
  for (const char* p = lpName; *p; ++p) wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return platform::createNamedMutex(bInitialOwner, wide);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  if (lpName == nullptr) return createMutex(bInitialOwner);
  return platform::createNamedMutex(bInitialOwner, lpName);
}

BOOL ReleaseMutex(HANDLE hMutex) {
  platform::Ref<MutexObject> m = platform::referenceHandleAs<MutexObject>(hMutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD err = m->releaseBy(platform::currentWaiter());
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
  if (lpName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::openNamedMutex(lpName);
}
