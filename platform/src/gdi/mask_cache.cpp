#include "mask_cache.h"

namespace platform_gdi {

namespace {

// A few masks of at most 256 x 256 pixels each: enough for the backgrounds a repaint draws, at
// most 512 KiB a thread.
constexpr size_t kEntries = 8;
constexpr long kMaxPixels = 1 << 16;

struct Entry {
    MaskKey key{};
    std::unique_ptr<Mask> mask;
};

struct Cache {
    std::array<Entry, kEntries> entries;
    size_t next = 0;
};

// Per thread: the masks are read while the shape is filled, without a lock.
thread_local Cache cache;

}  // namespace

const Mask* CachedMask(bool keep, const MaskKey& key, const RECT& box, const std::function<void(Mask&)>& draw,
                       std::unique_ptr<Mask>& owned) {
    const long pixels = static_cast<long>(box.right - box.left) * (box.bottom - box.top);
    keep = keep && pixels > 0 && pixels <= kMaxPixels;
    if (keep) {
        for (const Entry& e : cache.entries) {
            if (e.mask && e.key == key && EqualRect(&e.mask->box(), &box)) return e.mask.get();
        }
    }
    auto mask = std::make_unique<Mask>(box, CAIRO_ANTIALIAS_NONE);
    if (!mask->valid()) return nullptr;
    draw(*mask);
    if (!keep) {
        owned = std::move(mask);
        return owned.get();
    }
    Entry& slot = cache.entries[cache.next];
    cache.next = (cache.next + 1) % kEntries;
    slot.key = key;
    slot.mask = std::move(mask);
    return slot.mask.get();
}

}  // namespace platform_gdi
