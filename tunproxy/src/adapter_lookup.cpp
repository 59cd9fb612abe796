/*
 * Answers questions about the machine's network adapters (which one has an index, a GUID or an
 * address, and how it is configured) from tables the IP helper library returns. Every table is
 * fetched afresh through one shared reader into a mem_arena, and nothing is cached between calls.
 * Functions that return an entry point into the caller's list or arena, so the entry lasts only as
 * long as that memory. Those that return a plain number use a private arena and free it before
 * returning. A table that cannot be read comes back as null, which the list walks treat as an
 * empty list.
 */
#include <winsock2.h>

#include "tunproxy/adapter_lookup.h"


#include <cstring>
#include <cwchar>

#include "tunproxy/address_text.h"
#include "tunproxy/error_text.h"
#include "tunproxy/log.h"
#include "tunproxy/resolve_host.h"

namespace {

// Tables that grow between the size probe and the read answer the probe's
// code again; a few more tries with the new size get them.
constexpr int TABLE_READ_ATTEMPTS = 4;

// In wide characters, terminator included: after the 14 of the device prefix, 241 remain for the
// name.
constexpr int DEVICE_NAME_SIZE = 256;

// Reads one IP helper table into the arena: a size probe that must answer
// probe_status, then reads for as long as the table keeps growing.
template <typename Read>
void* read_table(Read read, DWORD probe_status, const char* probe_failure, const char* read_failure,
                 mem_arena* arena) {
  // With no buffer and size 0, the call should fail with probe_status and store the needed size.
  // Any other answer, even success, is logged and gives null.
  ULONG size = 0;
  DWORD status = read(nullptr, &size);
  if (status != probe_status) {
    // The texts vary with the table, so they are not the literal ENGINE_LOG takes.
    if (log_level_enabled(M_INFO)) {
      log_msg(M_INFO, probe_failure, static_cast<unsigned>(status), win32_error_text(status, arena));
    }
    return nullptr;
  }
  for (int attempt = 0; attempt < TABLE_READ_ATTEMPTS; ++attempt) {
    // Each try takes a new block, because the failed read has raised size. The blocks that were
    // too small stay in the arena until its owner frees it.
    void* table = arena_alloc(arena, size);
    status = read(table, &size);
    if (status == ERROR_SUCCESS) {
      return table;
    }
    if (status != probe_status) {
      break;
    }
  }
  if (log_level_enabled(M_INFO)) {
    log_msg(M_INFO, read_failure, static_cast<unsigned>(status), win32_error_text(status, arena));
  }
  return nullptr;
}

// The address texts are fixed-size fields; a copy makes sure they end.
bool parse_address_field(const char (&field)[16], uint32_t* out) {
  // The 17th byte ends the text even when all 16 bytes of the field are in use.
  char text[sizeof(field) + 1];
  memcpy(text, field, sizeof(field));
  text[sizeof(field)] = '\0';
  return resolve_host_ipv4(GETADDR_HOST_ORDER, text, out);
}

}  // namespace

IP_ADAPTER_INFO* get_adapter_info_list(mem_arena* arena) {
  auto read = [](void* table, ULONG* size) { return GetAdaptersInfo(static_cast<IP_ADAPTER_INFO*>(table), size); };
  return static_cast<IP_ADAPTER_INFO*>(read_table(read, ERROR_BUFFER_OVERFLOW, "GetAdaptersInfo #1 failed (status=%u) : %s",
                                                  "GetAdaptersInfo #2 failed (status=%u) : %s", arena));
}

// The unknown index is refused first, so it can never match an entry that happens to carry that
// value.
const IP_ADAPTER_INFO* find_adapter_by_index(const IP_ADAPTER_INFO* list, uint32_t index) {
  if (index == ADAPTER_INDEX_UNKNOWN) {
    return nullptr;
  }
  for (const IP_ADAPTER_INFO* entry = list; entry != nullptr; entry = entry->Next) {
    if (entry->Index == index) {
      return entry;
    }
  }
  return nullptr;
}

// Gives address n of the adapter, counted from 0, in host order. Both outputs start at 0, and one
// that fails to parse is 0 again, so after false the other may still hold a parsed value.
bool adapter_ip_netmask(const IP_ADAPTER_INFO* entry, int n, uint32_t* ip, uint32_t* netmask) {
  *ip = 0;
  *netmask = 0;
  if (entry == nullptr || n < 0) {
    return false;
  }
  const IP_ADDR_STRING* address = &entry->IpAddressList;
  for (int i = 0; i < n && address != nullptr; ++i) {
    address = address->Next;
  }
  if (address == nullptr || address->IpAddress.String[0] == '\0' || address->IpMask.String[0] == '\0') {
    return false;
  }
  const bool ip_ok = parse_address_field(address->IpAddress.String, ip);
  const bool netmask_ok = parse_address_field(address->IpMask.String, netmask);
  if (!ip_ok) {
    *ip = 0;
  }
  if (!netmask_ok) {
    *netmask = 0;
  }
  return ip_ok && netmask_ok;
}

bool adapter_subnet_holds(uint32_t* highest_netmask, const IP_ADAPTER_INFO* entry, uint32_t address) {
  if (highest_netmask != nullptr) {
    *highest_netmask = 0;
  }
  if (entry == nullptr) {
    return false;
  }
  bool holds = false;
  int i = 0;
  for (const IP_ADDR_STRING* a = &entry->IpAddressList; a != nullptr; a = a->Next, ++i) {
    uint32_t ip = 0;
    uint32_t netmask = 0;
    if (adapter_ip_netmask(entry, i, &ip, &netmask) && ip != 0 && netmask != 0 &&
        (ip & netmask) == (address & netmask)) {
      holds = true;
      if (highest_netmask != nullptr && netmask > *highest_netmask) {
        *highest_netmask = netmask;
      }
    }
  }
  return holds;
}

// The longest matching netmask wins, and the first adapter in the list wins a tie. With matches of
// /16, /24 and /24, the result is the first /24 adapter and the count is 2, since a narrower match
// restarts the count.
uint32_t adapter_index_of_ip(const IP_ADAPTER_INFO* list, uint32_t address, int* count, uint32_t* netmask) {
  uint32_t result = ADAPTER_INDEX_UNKNOWN;
  uint32_t highest = 0;
  bool first = true;
  int matches = 0;
  for (const IP_ADAPTER_INFO* entry = list; entry != nullptr; entry = entry->Next) {
    uint32_t m = 0;
    if (adapter_subnet_holds(&m, entry, address)) {
      if (first || m > highest) {
        highest = m;
        matches = 1;
        result = entry->Index;
        first = false;
      } else if (m == highest) {
        ++matches;
      }
    }
  }
  if (log_level_enabled(0x46000087)) {
    mem_arena arena{};
    // A count of -1 in this line means the caller did not ask for one.
    log_msg(0x46000087, "DEBUG: IP Locate: ip=%s nm=%s index=%d count=%d", ipv4_text(address, 0, &arena),
            ipv4_text(highest, 0, &arena), static_cast<int>(result), count != nullptr ? matches : -1);
    arena_free(&arena);
  }
  if (result == ADAPTER_INDEX_UNKNOWN) {
    matches = 0;
  }
  if (count != nullptr) {
    *count = matches;
  }
  if (netmask != nullptr) {
    *netmask = highest;
  }
  return result;
}

int adapter_dhcp_state(uint32_t index) {
  if (index == ADAPTER_INDEX_UNKNOWN) {
    return ADAPTER_DHCP_UNKNOWN;
  }
  mem_arena arena{};
  const IP_ADAPTER_INFO* entry = find_adapter_by_index(get_adapter_info_list(&arena), index);
  int state = ADAPTER_DHCP_UNKNOWN;
  if (entry != nullptr) {
    // Copied out here because entry lies in the arena freed below.
    state = entry->DhcpEnabled ? ADAPTER_DHCP_ENABLED : ADAPTER_DHCP_STATIC;
  }
  arena_free(&arena);
  return state;
}

uint32_t adapter_index_by_guid(const char* guid) {
  if (guid == nullptr) {
    return ADAPTER_INDEX_UNKNOWN;
  }
  mem_arena arena{};
  uint32_t index = ADAPTER_INDEX_UNKNOWN;
  for (const IP_ADAPTER_INFO* entry = get_adapter_info_list(&arena); entry != nullptr; entry = entry->Next) {
    // The comparison is exact, including letter case and any braces.
    if (strcmp(entry->AdapterName, guid) == 0) {
      index = entry->Index;
      break;
    }
  }
  arena_free(&arena);
  return index;
}

// Asks the system for the index by device name first, and searches the adapter list for the GUID
// only when that gives nothing.
uint32_t adapter_index_by_name(const char* name) {
  if (name == nullptr) {
    return ADAPTER_INDEX_UNKNOWN;
  }
  // The device name holds ASCII only (a GUID); other bytes cannot match one.
  static const wchar_t prefix[] = L"\\DEVICE\\TCPIP_";
  wchar_t device[DEVICE_NAME_SIZE];
  size_t n = 0;
  for (; prefix[n] != L'\0'; ++n) {
    device[n] = prefix[n];
  }
  for (const char* p = name; *p != '\0' && n + 1 < DEVICE_NAME_SIZE; ++p) {
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into other
    // wide characters.
    device[n++] = static_cast<wchar_t>(static_cast<unsigned char>(*p));
  }
  device[n] = L'\0';

  ULONG index = ADAPTER_INDEX_UNKNOWN;
  if (GetAdapterIndex(device, &index) == ERROR_SUCCESS && index != ADAPTER_INDEX_UNKNOWN) {
    return index;
  }
  index = adapter_index_by_guid(name);
  if (index == ADAPTER_INDEX_UNKNOWN) {
    ENGINE_LOG(M_INFO, "NOTE: could not get adapter index for name/GUID '%s'", name);
  }
  return index;
}

IP_PER_ADAPTER_INFO* get_per_adapter_info(uint32_t index, mem_arena* arena) {
  if (index == ADAPTER_INDEX_UNKNOWN) {
    return nullptr;
  }
  auto read = [index](void* table, ULONG* size) {
    return GetPerAdapterInfo(index, static_cast<IP_PER_ADAPTER_INFO*>(table), size);
  };
  return static_cast<IP_PER_ADAPTER_INFO*>(read_table(read, ERROR_BUFFER_OVERFLOW,
                                                      "GetPerAdapterInfo #1 failed (status=%u) : %s",
                                                      "GetPerAdapterInfo #2 failed (status=%u) : %s", arena));
}

const IP_ADAPTER_INDEX_MAP* find_interface_map(uint32_t index, mem_arena* arena) {
  // GetInterfaceInfo reports a short buffer as ERROR_INSUFFICIENT_BUFFER, unlike the other two
  // tables, so the reader is told to expect that code.
  auto read = [](void* table, ULONG* size) { return GetInterfaceInfo(static_cast<IP_INTERFACE_INFO*>(table), size); };
  const auto* info = static_cast<const IP_INTERFACE_INFO*>(read_table(
      read, ERROR_INSUFFICIENT_BUFFER, "GetInterfaceInfo #1 failed (status=%u) : %s",
      "GetInterfaceInfo #2 failed (status=%u) : %s", arena));
  if (info == nullptr) {
    return nullptr;
  }
  for (LONG i = 0; i < info->NumAdapters; ++i) {
    if (info->Adapter[i].Index == index) {
      return &info->Adapter[i];
    }
  }
  return nullptr;
}
