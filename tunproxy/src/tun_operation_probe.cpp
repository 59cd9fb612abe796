#include <winsock2.h>

#include "tunproxy/tun_operation_probe.h"

#include <algorithm>
#include <map>

namespace {

struct prefix {
  uint64_t first;
  uint64_t end;  // one past the last address
  bool wanted;
};

}  // namespace

const std::vector<address_range>& non_internet_ranges() {
  static const std::vector<address_range> ranges = {
      {0x00000000, 0x00FFFFFF},  // 0.0.0.0/8
      {0x0A000000, 0x0AFFFFFF},  // 10.0.0.0/8
      {0x64400000, 0x647FFFFF},  // 100.64.0.0/10
      {0x7F000000, 0x7FFFFFFF},  // 127.0.0.0/8
      {0xA9FE0000, 0xA9FEFFFF},  // 169.254.0.0/16
      {0xAC100000, 0xAC1FFFFF},  // 172.16.0.0/12
      {0xC0A80000, 0xC0A8FFFF},  // 192.168.0.0/16
      {0xE0000000, 0xFFFFFFFF},  // multicast, reserved and broadcast
  };
  return ranges;
}

std::vector<route_probe> route_probes(const MIB_IPFORWARDTABLE* table, const std::vector<address_range>& outside,
                                      const std::function<bool(const MIB_IPFORWARDROW&)>& wanted) {
  // One entry per prefix: nested or apart, as prefixes are.
  std::map<std::pair<uint64_t, uint64_t>, bool> byPrefix;
  if (table != nullptr) {
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_IPFORWARDROW& row = table->table[i];
      const uint32_t mask = ntohl(row.dwForwardMask);
      const uint64_t first = ntohl(row.dwForwardDest) & mask;
      bool& want = byPrefix[{first, first + uint64_t{~mask} + 1}];
      want = want || wanted(row);
    }
  }
  // Starting first, the wider before the narrower: the last one open is the longest match.
  std::vector<prefix> prefixes;
  for (const auto& [range, want] : byPrefix) prefixes.push_back({range.first, range.second, want});
  std::sort(prefixes.begin(), prefixes.end(), [](const prefix& a, const prefix& b) {
    return a.first != b.first ? a.first < b.first : a.end > b.end;
  });
  std::vector<address_range> away = outside;
  std::sort(away.begin(), away.end(), [](const address_range& a, const address_range& b) { return a.first < b.first; });
  // Every edge of a prefix or a range outside: between two edges the longest match is one.
  std::vector<uint64_t> edges{0};
  for (const prefix& p : prefixes) {
    edges.push_back(p.first);
    edges.push_back(p.end);
  }
  for (const address_range& r : away) {
    edges.push_back(r.first);
    edges.push_back(uint64_t{r.last} + 1);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  std::vector<route_probe> probes;
  std::vector<size_t> open;  // prefixes holding the current edge, the narrowest last
  std::vector<bool> probed(prefixes.size(), false);
  size_t nextPrefix = 0;
  size_t nextAway = 0;
  uint64_t awayEnd = 0;  // one past the last address of the ranges outside begun so far
  for (uint64_t at : edges) {
    if (at > 0xFFFFFFFFull) break;
    while (!open.empty() && prefixes[open.back()].end <= at) open.pop_back();
    while (nextPrefix < prefixes.size() && prefixes[nextPrefix].first <= at) {
      while (!open.empty() && prefixes[open.back()].end <= prefixes[nextPrefix].first) open.pop_back();
      open.push_back(nextPrefix++);
    }
    while (!open.empty() && prefixes[open.back()].end <= at) open.pop_back();
    for (; nextAway < away.size() && away[nextAway].first <= at; ++nextAway)
      awayEnd = std::max(awayEnd, uint64_t{away[nextAway].last} + 1);
    if (awayEnd > at || open.empty()) continue;
    const size_t longest = open.back();
    if (!prefixes[longest].wanted || probed[longest]) continue;
    probed[longest] = true;
    const prefix& p = prefixes[longest];
    probes.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(p.first),
                      static_cast<uint32_t>(~(p.end - p.first - 1))});
  }
  return probes;
}
