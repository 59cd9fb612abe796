#include <winsock2.h>

#include "tunproxy/tun_operation_probe.h"

#include <vector>

namespace {

struct range {
  uint32_t first;
  uint32_t last;
};

// Ranges the kernel answers for itself (local, broadcast, multicast) whatever the routes say.
constexpr range SYSTEM_RANGES[] = {
    {0x00000000, 0x00FFFFFF},  // 0.0.0.0/8
    {0x7F000000, 0x7FFFFFFF},  // 127.0.0.0/8
    {0xE0000000, 0xFFFFFFFF},  // 224.0.0.0/3
};

// A start away from the edge of the share, so that the usual probe is a plain address.
constexpr uint32_t PREFERRED_OFFSET = 0x01000000;

bool covered(const std::vector<range>& ranges, uint32_t address) {
  for (const range& r : ranges) {
    if (address >= r.first && address <= r.last) return true;
  }
  return false;
}

}  // namespace

bool uncovered_probe(const MIB_IPFORWARDTABLE* table, uint32_t network, uint32_t netmask, uint32_t* probe) {
  const uint32_t first = network & netmask;
  const uint32_t last = first | ~netmask;
  std::vector<range> ranges(std::begin(SYSTEM_RANGES), std::end(SYSTEM_RANGES));
  if (table != nullptr) {
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const uint32_t mask = ntohl(table->table[i].dwForwardMask);
      // Only a narrower route leaves its part of the share to itself.
      if ((mask & netmask) != netmask || mask == netmask) continue;
      const uint32_t start = ntohl(table->table[i].dwForwardDest) & mask;
      ranges.push_back({start, start | ~mask});
    }
  }
  // The first free address is the share's start, the preferred one, or just past a range.
  std::vector<uint64_t> candidates{static_cast<uint64_t>(first) + PREFERRED_OFFSET, first};
  for (const range& r : ranges) candidates.push_back(static_cast<uint64_t>(r.last) + 1);
  for (uint64_t candidate : candidates) {
    if (candidate < first || candidate > last) continue;
    if (covered(ranges, static_cast<uint32_t>(candidate))) continue;
    *probe = static_cast<uint32_t>(candidate);
    return true;
  }
  return false;
}
