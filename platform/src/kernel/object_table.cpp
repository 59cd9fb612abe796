/*
 * Maps handle values to reference-counted kernel objects. A value packs a tag, a slot index and
 * the slot's generation, so a closed handle's value stops matching even after its slot is reused.
 * Inserting picks an index under the allocation lock and then fills the slot under the slot's own
 * lock; lookups and removals take only the slot lock to reach the object. The table owns one
 * reference per filled slot, which removal passes to the caller.
 */
#include <platform/kernel_object.h>

#include <sched.h>

#include <deque>

#include <platform/never_destroyed.h>

namespace platform {

namespace {

constexpr unsigned kTagBits = 2;
constexpr unsigned kSlotBits = 18;
constexpr unsigned kChunkBits = 10;
// With 2 tag bits and 18 slot bits the generation starts at bit 20: slot 5 in generation 1 with
// tag 0 gives 0x100014.
constexpr unsigned kGenerationShift = kTagBits + kSlotBits;
constexpr uint32_t kSlotsPerChunk = 1u << kChunkBits;
constexpr uint32_t kChunkCount = 1u << (kSlotBits - kChunkBits);
constexpr uint32_t kSlotCount = 1u << kSlotBits;
// Values stay positive as LONG_PTR, so none can equal INVALID_HANDLE_VALUE.
constexpr uint64_t kMaxGeneration = (uint64_t{1} << (63 - kGenerationShift)) - 1;
// A freed slot waits behind this many others before it is issued again, which keeps
// generations, and so values, small.
constexpr size_t kQuarantine = 1024;

}  // namespace

KernelObject::~KernelObject() = default;

// A cache line each: handles that different threads use on every packet (the adapter's read
// and write events) would otherwise share one, and every lookup would pull it across cores.
struct alignas(64) ObjectTable::Slot {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  uintptr_t value = 0;
  KernelObject* obj = nullptr;
  // Starts at 1 so that no issued value has generation 0, which slotFor rejects; 0 thus stays free
  // to mean failure.
  uint64_t generation = 1;

  void lock() {
    for (unsigned spins = 0; busy.test_and_set(std::memory_order_acquire); ++spins) {
      if (spins > 64) sched_yield();
    }
  }
  void unlock() { busy.clear(std::memory_order_release); }
};

struct ObjectTable::Chunk {
  Slot slots[kSlotsPerChunk];
};

struct ObjectTable::FreeList {
  // Freed indexes, oldest first; like nextNew, the lowest index never issued, it is guarded by
  // allocLock_.
  std::deque<uint32_t> fifo;
  uint32_t nextNew = 0;
};

ObjectTable::ObjectTable(unsigned tag)
    : tag_(tag & 3u),
      chunks_(std::make_unique<std::atomic<Chunk*>[]>(kChunkCount)),
      ownedChunks_(std::make_unique<std::unique_ptr<Chunk>[]>(kChunkCount)),
      free_(std::make_unique<FreeList>()) {
  for (uint32_t i = 0; i < kChunkCount; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
}

ObjectTable::~ObjectTable() {
  for (uint32_t i = 0; i < kChunkCount; ++i) {
    Chunk* c = chunks_[i].load(std::memory_order_relaxed);
    if (!c) continue;
    for (Slot& s : c->slots) {
      if (s.obj) s.obj->release();
    }
  }
}

ObjectTable::Slot* ObjectTable::slotFor(uintptr_t value) const {
  if ((value & 3u) != tag_ || (value >> kGenerationShift) == 0) return nullptr;
  uint32_t index = static_cast<uint32_t>((value >> kTagBits) & (kSlotCount - 1));
  // Read without allocLock_; the acquire pairs with insert's release store, so a chunk seen here
  // is fully built. Index 1025 lies in chunk 1, slot 1.
  Chunk* c = chunks_[index >> kChunkBits].load(std::memory_order_acquire);
  return c ? &c->slots[index & (kSlotsPerChunk - 1)] : nullptr;
}

uintptr_t ObjectTable::insert(Ref<KernelObject> obj) {
  uint32_t index;
  {
    std::lock_guard<std::mutex> g(allocLock_);
    // Once every slot has been issued, the quarantine gives way and the oldest freed slot is taken
    // however few wait.
    if (free_->fifo.size() > kQuarantine || (free_->nextNew == kSlotCount && !free_->fifo.empty())) {
      index = free_->fifo.front();
      free_->fifo.pop_front();
    } else if (free_->nextNew < kSlotCount) {
      index = free_->nextNew;
      uint32_t chunk = index >> kChunkBits;
      if (!ownedChunks_[chunk]) {
        ownedChunks_[chunk] = std::make_unique<Chunk>();
        chunks_[chunk].store(ownedChunks_[chunk].get(), std::memory_order_release);
      }
      ++free_->nextNew;
    } else {
      return 0;
    }
  }
  Slot& s = chunks_[index >> kChunkBits].load(std::memory_order_acquire)->slots[index & (kSlotsPerChunk - 1)];
  // The index is out of the free list, so no other insert can fill this slot; the lock is against
  // lookups and removals with old values.
  s.lock();
  uintptr_t value = static_cast<uintptr_t>(s.generation << kGenerationShift) |
                    (static_cast<uintptr_t>(index) << kTagBits) | tag_;
  s.value = value;
  s.obj = obj.detach();
  s.unlock();
  return value;
}

Ref<KernelObject> ObjectTable::lookup(uintptr_t value) const {
  Slot* s = slotFor(value);
  if (!s) return Ref<KernelObject>();
  s->lock();
  KernelObject* obj = s->value == value ? s->obj : nullptr;
  // The reference is added under the slot lock; otherwise a concurrent remove could let the object
  // die first.
  if (obj) obj->addRef();
  s->unlock();
  return Ref<KernelObject>::adopt(obj);
}

Ref<KernelObject> ObjectTable::remove(uintptr_t value) {
  Slot* s = slotFor(value);
  if (!s) return Ref<KernelObject>();
  s->lock();
  if (s->value != value || !s->obj) {
    s->unlock();
    return Ref<KernelObject>();
  }
  KernelObject* obj = s->obj;
  s->obj = nullptr;
  s->value = 0;
  // A slot at the last generation is retired, not queued, so its values never repeat.
  bool reusable = s->generation < kMaxGeneration;
  ++s->generation;
  s->unlock();
  if (reusable) {
    // Queued only after the slot is emptied, so insert never gets one still in use.
    std::lock_guard<std::mutex> g(allocLock_);
    free_->fifo.push_back(static_cast<uint32_t>((value >> kTagBits) & (kSlotCount - 1)));
  }
  return Ref<KernelObject>::adopt(obj);
}

static ObjectTable& kernelHandles() {
  // Never destroyed: detached threads may still use handles while the process exits.
  static platform::NeverDestroyed<ObjectTable> table(0);
  return table.get();
}

HANDLE insertHandle(Ref<KernelObject> obj) {
  uintptr_t v = kernelHandles().insert(std::move(obj));
  if (v == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(v);
}

Ref<KernelObject> referenceHandle(HANDLE h) {
  return kernelHandles().lookup(reinterpret_cast<uintptr_t>(h));
}

}  // namespace platform

BOOL CloseHandle(HANDLE hObject) {
  platform::Ref<platform::KernelObject> obj =
      platform::kernelHandles().remove(reinterpret_cast<uintptr_t>(hObject));
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The handle is already invalid here, and obj keeps the object alive through the call even if
  // the hook drops another reference.
  obj->onHandleClosed();
  return TRUE;
}
