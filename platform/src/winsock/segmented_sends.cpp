/*
 * Decides from the sizes the kernel refused or took whether a run is worth a segmented send:
 * worthTrying is asked first, and refused or sent then records the outcome.
 */
#include "segmented_sends.h"

namespace platform {
namespace native {

bool SegmentedSends::worthTrying(unsigned segmentSize) {
  if (!available_.load(std::memory_order_relaxed)) return false;
  const unsigned refused = refusedFrom_.load(std::memory_order_relaxed);
  if (refused == 0 || segmentSize < refused) return true;
  // The first 255 calls at or above the refused size answer false; the 256th resets the count and
  // answers true.
  if (skipped_.fetch_add(1, std::memory_order_relaxed) + 1 < kRetryAfter) return false;
  skipped_.store(0, std::memory_order_relaxed);
  return true;
}

void SegmentedSends::refused(unsigned segmentSize) {
  const unsigned known = refusedFrom_.load(std::memory_order_relaxed);
  if (known == 0 || segmentSize < known) refusedFrom_.store(segmentSize, std::memory_order_relaxed);
  skipped_.store(0, std::memory_order_relaxed);
}

void SegmentedSends::sent(unsigned segmentSize) {
  const unsigned known = refusedFrom_.load(std::memory_order_relaxed);
  // The path takes this size again, and so every size up to it.
  if (known != 0 && segmentSize >= known) refusedFrom_.store(0, std::memory_order_relaxed);
}

}  // namespace native
}  // namespace platform
