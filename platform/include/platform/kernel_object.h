// Internal to the platform layer: the objects behind handles, the handle tables and the
// wait machinery. Other areas build their own objects on this.
//
// How an area plugs in:
//  - An object reachable through a HANDLE derives from KernelObject and is entered with
//    insertHandle(); the area's functions find it again with referenceHandleAs<T>(). The
//    reference returned keeps the object alive even if another thread closes the handle
//    meanwhile. Override onHandleClosed() to cancel or wake work in flight when the handle
//    is closed (the object itself lives on until its last reference goes).
//  - An object that WaitForSingleObject/WaitForMultipleObjects can wait on derives from
//    WaitableObject instead: guard its state with lock(), implement isSignalledFor() and
//    acquireFor(), and call wakeWaiters() (lock held) whenever the state may have become
//    signalled. Overlapped I/O events of the tap area are plain events: create them with
//    CreateEventW and signal them with SetEvent.
//  - A wait that must also end on something that is not a caller's handle (the user area's
//    MsgWaitForMultipleObjects on the thread's input, or a thread blocked in SendMessage
//    that must serve messages sent to it) makes that source a WaitableObject too, and
//    passes it with the caller's objects to waitForObjects(); the returned index says which
//    one ended the wait. The limit is MAXIMUM_WAIT_OBJECTS caller objects plus
//    kExtraWaitObjects of the layer's own.
//  - Other kinds of value that must never be reused (window handles, sockets) get an
//    ObjectTable of their own with a distinct tag, so that one kind is never taken for
//    another.
#ifndef HARLUNE_PLATFORM_KERNEL_OBJECT_H
#define HARLUNE_PLATFORM_KERNEL_OBJECT_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject();

  void addRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;  // the last reference frees
  }
  long refCount() const noexcept { return refs_.load(std::memory_order_acquire); }

  // Called once, by the thread that closed the handle, after the handle stopped resolving.
  virtual void onHandleClosed() {}
  virtual class WaitableObject* asWaitable() { return nullptr; }
  // Events, mutexes and files are looked up for every packet of the tunnel: these spare the
  // lookup a search of the class hierarchy.
  virtual class EventObject* asEvent() { return nullptr; }
  virtual class MutexObject* asMutex() { return nullptr; }
  virtual class FileObject* asFile() { return nullptr; }

 private:
  std::atomic<long> refs_{1};
};

// An owning reference to a KernelObject (or a subclass).
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already holds.
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static Ref share(T* p) {
    if (p) p->addRef();
    return adopt(p);
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->addRef();
  }
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U>
  Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
  template <class U>
  Ref(const Ref<U>& o) : p_(o.get()) {
    if (p_) p_->addRef();
  }
  Ref& operator=(Ref o) noexcept {
    T* t = p_;
    p_ = o.p_;
    o.p_ = t;
    return *this;
  }
  ~Ref() {
    if (p_) p_->release();
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

// Creates an object and hands back the one reference it is born with.
template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
  return Ref<T>::adopt(new T(std::forward<Args>(args)...));  // freed by its last release()
}

// A table of never-reused opaque values. A value is
//   generation << 20 | slot << 2 | tag
// so a lookup is an index plus a compare under a per-slot lock, and a closed value never
// resolves again (each reuse of a slot raises its generation). Value 0 is never issued.
class ObjectTable {
 public:
  explicit ObjectTable(unsigned tag);
  ~ObjectTable();
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  // Enters the object (taking over the caller's reference); returns 0 when the table is full.
  uintptr_t insert(Ref<KernelObject> obj);
  // Returns a new reference, or null for a value that is unknown or closed.
  Ref<KernelObject> lookup(uintptr_t value) const;
  // Makes the value stop resolving and hands back the table's reference (null if unknown).
  Ref<KernelObject> remove(uintptr_t value);

 private:
  struct Slot;
  struct Chunk;
  Slot* slotFor(uintptr_t value) const;

  const unsigned tag_;
  // Chunks as lock-free readers find them; owned by ownedChunks_ (written under allocLock_).
  std::unique_ptr<std::atomic<Chunk*>[]> chunks_;
  std::unique_ptr<std::unique_ptr<Chunk>[]> ownedChunks_;
  struct FreeList;
  std::mutex allocLock_;
  std::unique_ptr<FreeList> free_;
};

// The kernel's HANDLE table. insertHandle sets ERROR_NOT_ENOUGH_MEMORY and returns NULL when full.
HANDLE insertHandle(Ref<KernelObject> obj);
Ref<KernelObject> referenceHandle(HANDLE h);
// The object as a T, or null when it is none.
template <class T>
T* kernelObjectAs(KernelObject* o) {
  return dynamic_cast<T*>(o);
}
template <>
inline EventObject* kernelObjectAs<EventObject>(KernelObject* o) {
  return o != nullptr ? o->asEvent() : nullptr;
}
template <>
inline MutexObject* kernelObjectAs<MutexObject>(KernelObject* o) {
  return o != nullptr ? o->asMutex() : nullptr;
}
template <>
inline FileObject* kernelObjectAs<FileObject>(KernelObject* o) {
  return o != nullptr ? o->asFile() : nullptr;
}

template <class T>
Ref<T> referenceHandleAs(HANDLE h) {
  Ref<KernelObject> r = referenceHandle(h);
  T* t = kernelObjectAs<T>(r.get());
  if (!t) return Ref<T>();
  r.detach();
  return Ref<T>::adopt(t);
}

class Waiter;
class WaitOperation;

// One registration of a waiting thread on one object. No member initialisers: a wait keeps
// room for many of these and fills in only those it uses.
struct WaitBlock {
  Waiter* waiter;
  int index;
  bool waitAll;
  bool abandoned;
  WaitBlock* prev;
  WaitBlock* next;
};

class WaitableObject : public KernelObject {
 public:
  WaitableObject* asWaitable() override { return this; }
  std::mutex& lock() const { return lock_; }
  // See platform::blockedWaiters.
  size_t blockedWaiters() const;

 protected:
  // Both are called with lock() held. isSignalledFor: would a wait by this waiter be
  // satisfied now? acquireFor: the wait is satisfied; take the object's side effect (reset
  // an auto-reset event, count down a semaphore, own a mutex). Returns true when the wait
  // must report WAIT_ABANDONED.
  virtual bool isSignalledFor(const Waiter& w) const = 0;
  virtual bool acquireFor(Waiter& w) = 0;
  // With lock() held, after the state may have become signalled: satisfies waiting threads
  // in the order they began to wait, while the object stays signalled for them.
  void wakeWaiters();

  // An object may keep a lock-free fast path for the operations no thread waits on. These
  // run with lock() held when its first wait block is linked (before the waiter looks at
  // the state) and when its last one is unlinked; while waiters are linked, every change of
  // state must go through lock() and wakeWaiters().
  virtual void waitersArrived() {}
  virtual void waitersGone() {}

 public:
  // Called without lock() by a single-object wait before anything else: takes the object
  // when that needs no waiting (spinning briefly first when allowed) and returns true.
  virtual bool tryAcquireFast(Waiter&, bool /*spin*/) { return false; }

 private:
  friend class WaitOperation;
  void linkWaiter(WaitBlock* b);
  void unlinkWaiter(WaitBlock* b);
  mutable std::mutex lock_;
  WaitBlock* head_ = nullptr;
  WaitBlock* tail_ = nullptr;
};

// Room beyond MAXIMUM_WAIT_OBJECTS for the layer's own objects in one wait.
constexpr DWORD kExtraWaitObjects = 2;

// WaitForMultipleObjects on objects the caller holds references to. Returns WAIT_OBJECT_0 + i,
// WAIT_ABANDONED_0 + i, WAIT_TIMEOUT, or WAIT_FAILED (with the last error set).
DWORD waitForObjects(WaitableObject* const* objects, DWORD count, bool waitAll, DWORD timeoutMs);

// For tests, which wait for threads to block instead of sleeping: the number of threads whose
// wait on the handle's object is registered and not satisfied yet (0 for a handle that is not
// waitable), and a hook run whenever that number may have changed, with the object's lock
// held (so it must take no lock the test holds while calling blockedWaiters). No hook outside
// tests.
size_t blockedWaiters(HANDLE h);
void setBlockedWaitersHook(void (*hook)());

// The calling thread's waiter (created on first use, for any thread).
Waiter& currentWaiter();
DWORD waiterThreadId(const Waiter& w);

}  // namespace platform

#endif
