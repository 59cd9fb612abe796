/*
 * Adds an IPv4 route to the Windows routing table with CreateIpForwardEntry. add_ipv4_route
 * derives the interface from the gateway when the caller does not know it, fills one row and, if
 * the first call fails, hands that row to a retry loop. The loop changes type and metric in place,
 * and both the metric given back and the failure message are read from the row afterwards.
 */
#include <winsock2.h>

#include "tunproxy/route_add.h"

#include <iphlpapi.h>

#include <initializer_list>

#include "tunproxy/adapter_lookup.h"
#include "tunproxy/address_text.h"
#include "tunproxy/error_text.h"
#include "tunproxy/log.h"

namespace {

// A route whose metric is already above this gets the first call and no retries.
constexpr DWORD METRIC_RETRY_LIMIT = 2048;
constexpr DWORD METRIC_UNUSED = 0xFFFFFFFF;

MIB_IPFORWARDROW forward_row(const route_entry_v4* route, uint32_t index) {
  MIB_IPFORWARDROW row{};
  row.dwForwardDest = htonl(route->network);
  row.dwForwardMask = htonl(route->netmask);
  row.dwForwardNextHop = htonl(route->gateway);
  row.dwForwardPolicy = 0;
  row.dwForwardIfIndex = index;
  row.dwForwardType = MIB_IPROUTE_TYPE_INDIRECT;
  row.dwForwardProto = MIB_IPPROTO_NETMGMT;
  row.dwForwardAge = 0;
  row.dwForwardNextHopAS = 0;
  // The metric field counts only when RT_METRIC_DEFINED is set; otherwise the route gets metric 1.
  row.dwForwardMetric1 = (route->flags & RT_METRIC_DEFINED) ? static_cast<DWORD>(route->metric) : 1;
  row.dwForwardMetric2 = METRIC_UNUSED;
  row.dwForwardMetric3 = METRIC_UNUSED;
  row.dwForwardMetric4 = METRIC_UNUSED;
  row.dwForwardMetric5 = METRIC_UNUSED;
  return row;
}

// Some systems refuse the first form of a route with "bad arguments" and take
// it as a direct route or with a higher metric; try those in turn.
DWORD retry_with_other_forms(MIB_IPFORWARDROW* row, DWORD status) {
  // Starting at metric 1, the order is 1 indirect, 1 direct, 2 indirect, 2 direct and so on up to
  // 2048. Only ERROR_BAD_ARGUMENTS keeps the search going; success or any other code returns at
  // once.
  while (row->dwForwardMetric1 <= METRIC_RETRY_LIMIT) {
    for (DWORD type : {MIB_IPROUTE_TYPE_INDIRECT, MIB_IPROUTE_TYPE_DIRECT}) {
      row->dwForwardType = type;
      status = CreateIpForwardEntry(row);
      if (status == ERROR_SUCCESS) {
        ENGINE_LOG(3, "ROUTE: CreateIpForwardEntry succeeded with dwForwardMetric1=%u and dwForwardType=%u",
                   static_cast<unsigned>(row->dwForwardMetric1), static_cast<unsigned>(row->dwForwardType));
        return status;
      }
      if (status != ERROR_BAD_ARGUMENTS) {
        return status;
      }
    }
    ++row->dwForwardMetric1;
  }
  return status;
}

void report_failure(const MIB_IPFORWARDROW& row, DWORD status) {
  switch (status) {
    case ERROR_ACCESS_DENIED:
      ENGINE_LOG(3,
                 "ROUTE: CreateIpForwardEntry fail access deny with dwForwardMetric1=%u and "
                 "dwForwardType=%uplease use administrator to run the program",
                 static_cast<unsigned>(row.dwForwardMetric1), static_cast<unsigned>(row.dwForwardType));
      break;
    case ERROR_OBJECT_ALREADY_EXISTS:
      ENGINE_LOG(3, "ROUTE already exists");
      break;
    case ERROR_NOT_FOUND:
      ENGINE_LOG(3, "interface index not found");
      break;
    default:
      // Tested first so that the arena and the error text are made only when the line is wanted.
      if (log_level_enabled(M_INFO)) {
        mem_arena arena{};
        log_msg(M_INFO, "ROUTE: route addition failed using CreateIpForwardEntry: %s [status=%u if_index=%u]",
                win32_error_text(status, &arena), static_cast<unsigned>(status),
                static_cast<unsigned>(row.dwForwardIfIndex));
        arena_free(&arena);
      }
      break;
  }
}

}  // namespace

// Finds the interface whose subnet holds the gateway. The tunnel adapter is asked first and wins
// outright; failing that, exactly one adapter must match. No match, or more than one, gives a
// warning and ADAPTER_INDEX_UNKNOWN.
uint32_t route_interface_index(const route_entry_v4* route, const tuntap_t* tt) {
  mem_arena arena{};
  const IP_ADAPTER_INFO* adapters = get_adapter_info_list(&arena);
  const IP_ADAPTER_INFO* tap = nullptr;
  if (tt != nullptr && tt->adapter_index != ADAPTER_INDEX_UNKNOWN) {
    tap = find_adapter_by_index(adapters, tt->adapter_index);
  }
  int on_tun = 0;
  int count = 0;
  uint32_t index = ADAPTER_INDEX_UNKNOWN;
  if (adapter_subnet_holds(nullptr, tap, route->gateway)) {
    index = tap->Index;
    on_tun = 1;
    count = 1;
  } else {
    index = adapter_index_of_ip(adapters, route->gateway, &count, nullptr);
    if (count == 0) {
      ENGINE_LOG(M_WARN, "Warning: route gateway is not reachable on any active network adapters: %s",
                 ipv4_text(route->gateway, 0, &arena));
      index = ADAPTER_INDEX_UNKNOWN;
    } else if (count > 1) {
      ENGINE_LOG(M_WARN, "Warning: route gateway is ambiguous: %s (%d matches)", ipv4_text(route->gateway, 0, &arena),
                 count);
      index = ADAPTER_INDEX_UNKNOWN;
    }
  }
  ENGINE_LOG(0x46000087, "DEBUG: route find if: on_tun=%d count=%d index=%d", on_tun, count, static_cast<int>(index));
  // The adapter list and the address texts live in this arena, so it is freed only after the last
  // use of tap; index is a plain copy.
  arena_free(&arena);
  return index;
}

// Pass ADAPTER_INDEX_UNKNOWN as index to have it looked up. Returns a Windows error code; when the
// lookup fails, *metric is not written.
DWORD add_ipv4_route(const route_entry_v4* route, const tuntap_t* tt, uint32_t index, DWORD* metric) {
  if (index == ADAPTER_INDEX_UNKNOWN) {
    index = route_interface_index(route, tt);
    if (index == ADAPTER_INDEX_UNKNOWN) {
      return ERROR_NOT_FOUND;
    }
  }
  MIB_IPFORWARDROW row = forward_row(route, index);
  DWORD status = CreateIpForwardEntry(&row);
  if (status != ERROR_SUCCESS && row.dwForwardMetric1 <= METRIC_RETRY_LIMIT) {
    status = retry_with_other_forms(&row, status);
  }
  // Retries may have raised the metric, so the row's value is handed back: a route asked for with
  // 1 and accepted at 5 gives 5.
  if (metric != nullptr) {
    *metric = row.dwForwardMetric1;
  }
  if (status != ERROR_SUCCESS) {
    report_failure(row, status);
  }
  return status;
}
