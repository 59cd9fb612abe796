#include "named_mutex.h"
#include "objects.h"
#include "waiter.h"

namespace platform {

namespace {

// Spins of a thread that finds the mutex owned and nobody asleep on it: data-path owners
// hold it for microseconds, and sleeping and waking cost more than that.
constexpr int kSpinLimit = 2000;

static_assert(alignof(Waiter) >= 4, "the mutex word keeps two flags in the owner record's low bits");

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace

void MutexObject::takeOwnership(Waiter& w) {
  recursion_ = 1;
  addRef();
  ownedPrev_ = nullptr;
  ownedNext_ = w.ownedHead_;
  if (w.ownedHead_) w.ownedHead_->ownedPrev_ = this;
  w.ownedHead_ = this;
}

void MutexObject::leaveOwnerList(Waiter& w) {
  if (ownedPrev_) ownedPrev_->ownedNext_ = ownedNext_;
  else w.ownedHead_ = ownedNext_;
  if (ownedNext_) ownedNext_->ownedPrev_ = ownedPrev_;
  ownedPrev_ = ownedNext_ = nullptr;
}

bool MutexObject::tryAcquireFast(Waiter& w, bool spin) {
  uintptr_t word = word_.load(std::memory_order_acquire);
  if (ownerOf(word) == &w) {
    ++recursion_;
    return true;
  }
  if (!fastPath_) return false;
  for (int spins = 0;; ++spins) {
    // Only a free word without flags may be taken here: an abandoned mutex must report it,
    // and one with sleepers is handed to them in turn.
    if (word == 0) {
      if (word_.compare_exchange_weak(word, reinterpret_cast<uintptr_t>(&w), std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
        takeOwnership(w);
        return true;
      }
      continue;
    }
    if ((word & (kWaiters | kAbandoned)) != 0 || !spin || spins >= kSpinLimit) return false;
    cpuRelax();
    word = word_.load(std::memory_order_relaxed);
  }
}

bool MutexObject::acquireFor(Waiter& w) {
  uintptr_t word = word_.load(std::memory_order_acquire);
  if (ownerOf(word) == &w) {
    ++recursion_;
    return false;
  }
  // Called with lock() held and a waiter linked (or before anybody knows the mutex), so the
  // fast path cannot take the free word meanwhile.
  word_.store(reinterpret_cast<uintptr_t>(&w) | (word & kWaiters), std::memory_order_release);
  takeOwnership(w);
  return (word & kAbandoned) != 0;
}

DWORD MutexObject::releaseBy(Waiter& caller) {
  uintptr_t word = word_.load(std::memory_order_acquire);
  if (ownerOf(word) != &caller) return ERROR_NOT_OWNER;
  if (--recursion_ > 0) return ERROR_SUCCESS;
  leaveOwnerList(caller);
  if (fastPath_ && word == reinterpret_cast<uintptr_t>(&caller) &&
      word_.compare_exchange_strong(word, 0, std::memory_order_release, std::memory_order_relaxed)) {
    release();  // the owner list's reference
    return ERROR_SUCCESS;
  }
  {
    std::lock_guard<std::mutex> g(lock());
    word_.fetch_and(kWaiters, std::memory_order_acq_rel);
    wakeWaiters();
    if (!owned()) unclaimShared();
  }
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
  uintptr_t word = word_.load(std::memory_order_acquire);
  if (ownerOf(word) != &owner) return;
  recursion_ = 0;
  word_.store(kAbandoned | (word & kWaiters), std::memory_order_release);
  wakeWaiters();
  if (!owned()) unclaimShared();
}

void abandonOwnedMutexes(Waiter& w) {
  // The ending thread is the only one that changes its list now: it neither waits nor
  // releases any more.
  for (;;) {
    MutexObject* m = w.ownedHead_;
    if (!m) return;
    w.ownedHead_ = m->ownedNext_;
    if (w.ownedHead_) w.ownedHead_->ownedPrev_ = nullptr;
    m->ownedPrev_ = m->ownedNext_ = nullptr;
    m->abandon(w);
    m->release();
  }
}

}  // namespace platform

using platform::MutexObject;

static HANDLE createMutex(BOOL initialOwner) {
  auto m = platform::makeRef<MutexObject>();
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
