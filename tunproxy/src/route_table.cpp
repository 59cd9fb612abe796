/*
 * Reads the IPv4 routing table into an arena and picks the default route with the lowest metric
 * from it. The row found points into the table, so both last only as long as the arena that
 * get_route_table was given.
 */
#include <winsock2.h>

#include "tunproxy/route_table.h"


#include "tunproxy/address_text.h"
#include "tunproxy/error_text.h"
#include "tunproxy/log.h"

namespace {

// A table that grows between the size probe and the read answers the probe's
// code again; a few more tries with the new size get it.
constexpr int TABLE_READ_ATTEMPTS = 4;

}  // namespace

MIB_IPFORWARDTABLE* get_route_table(mem_arena* arena) {
  ULONG size = 0;
  // Without a buffer the call only reports the size needed, so ERROR_INSUFFICIENT_BUFFER is the
  // expected answer.
  DWORD status = GetIpForwardTable(nullptr, &size, FALSE);
  if (status != ERROR_INSUFFICIENT_BUFFER) {
    return nullptr;
  }
  for (int attempt = 0; attempt < TABLE_READ_ATTEMPTS; ++attempt) {
    auto* table = static_cast<MIB_IPFORWARDTABLE*>(arena_alloc(arena, size));
    // A buffer that is too short makes the call store the new size, which the next pass allocates.
    status = GetIpForwardTable(table, &size, TRUE);
    if (status == ERROR_SUCCESS) {
      return table;
    }
    if (status != ERROR_INSUFFICIENT_BUFFER) {
      break;
    }
  }
  ENGINE_LOG(3, "NOTE: GetIpForwardTable returned error: %s (code=%u)", win32_error_text(status, arena),
             static_cast<unsigned>(status));
  return nullptr;
}

const MIB_IPFORWARDROW* find_best_default_route(const MIB_IPFORWARDTABLE* table) {
  DWORD lowest = 0xFFFFFFFF;
  int best = -1;
  if (table != nullptr) {
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_IPFORWARDROW& row = table->table[i];
      const uint32_t destination = ntohl(row.dwForwardDest);
      const uint32_t mask = ntohl(row.dwForwardMask);
      if (log_level_enabled(0x46000087)) {
        mem_arena arena{};
        log_msg(0x46000087, "GDGR: route[%d] %s/%s i=%d m=%d", static_cast<int>(i), ipv4_text(destination, 0, &arena),
                ipv4_text(mask, 0, &arena), static_cast<int>(row.dwForwardIfIndex),
                static_cast<int>(row.dwForwardMetric1));
        arena_free(&arena);
      }
      if (destination == 0 && mask == 0 && row.dwForwardMetric1 < lowest) {
        best = static_cast<int>(i);
        lowest = row.dwForwardMetric1;
      }
    }
  }
  ENGINE_LOG(0x46000087, "GDGR: best=%d lm=%u", best, static_cast<unsigned>(lowest));
  return best >= 0 ? &table->table[best] : nullptr;
}
