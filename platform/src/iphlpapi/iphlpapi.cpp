// The IP helper's Win32 face: records, size probes and status codes over the
// rtnetlink reads and changes of iphlpapi_linux.cpp.
#include <iphlpapi.h>

#include <arpa/inet.h>
#include <errno.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "adapter_guid.h"
#include "iphlpapi_linux.h"

using iphlpapi_linux::link_info;
using iphlpapi_linux::route_row;

namespace {

// GetInterfaceInfo puts this prefix in front of an adapter's GUID and GetAdapterIndex expects it
// there, so a name given out by the first can be handed back to the second.
constexpr wchar_t DEVICE_PREFIX[] = L"\\DEVICE\\TCPIP_";

// Takes positive errno values as the rtnetlink helpers return them, with 0 for success. An errno
// without a case of its own ends as ERROR_GEN_FAILURE.
DWORD status_of_errno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case EEXIST: return ERROR_OBJECT_ALREADY_EXISTS;
    case ENODEV:
    case ESRCH: return ERROR_NOT_FOUND;
    case EPERM:
    case EACCES: return ERROR_ACCESS_DENIED;
    // The system refuses a next hop it cannot reach; callers retry with other
    // route types on this answer.
    case ENETUNREACH:
    case EINVAL: return ERROR_BAD_ARGUMENTS;
    case ENOMEM:
    case ENOBUFS: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

bool mask_is_contiguous(DWORD mask_net) {
  uint32_t mask = ntohl(mask_net);
  return (mask & (~mask >> 1)) == 0 && (mask == 0 || (mask >> 31) == 1);
}

// The two LUID conversions must agree on this mapping: one stores the type in the LUID, the other
// compares it. Changing a case here makes LUIDs that callers already hold stop resolving.
UINT if_type_of(unsigned int arp_type) {
  switch (arp_type) {
    case ARPHRD_ETHER:
    case ARPHRD_NONE:  // a tun device stands in for a TAP adapter, an Ethernet adapter
      return MIB_IF_TYPE_ETHERNET;
    case ARPHRD_LOOPBACK: return MIB_IF_TYPE_LOOPBACK;
    case ARPHRD_PPP: return MIB_IF_TYPE_PPP;
    default: return MIB_IF_TYPE_OTHER;
  }
}

// Several Linux origins fold into MIB_IPPROTO_NETMGMT, so a reader of the table cannot tell a DHCP
// route from a static one.
DWORD proto_of(uint8_t protocol) {
  switch (protocol) {
    case RTPROT_KERNEL: return MIB_IPPROTO_LOCAL;
    case RTPROT_BOOT:
    case RTPROT_STATIC:
    case RTPROT_DHCP:
    case RTPROT_RA: return MIB_IPPROTO_NETMGMT;
    default: return MIB_IPPROTO_OTHER;
  }
}

// The protocol a route is made with, or named by in a delete: the system's own routes are the
// kernel's, those of a management program (this one) static. Any other in a delete matches
// every protocol.
uint8_t rtprot_of(DWORD proto, bool for_delete) {
  switch (proto) {
    case MIB_IPPROTO_NETMGMT: return RTPROT_STATIC;
    case MIB_IPPROTO_LOCAL: return RTPROT_KERNEL;
    default: return for_delete ? RTPROT_UNSPEC : RTPROT_STATIC;
  }
}

void dotted(uint32_t address_net, char* out, size_t size) {
  in_addr addr{};
  addr.s_addr = address_net;
  if (inet_ntop(AF_INET, &addr, out, static_cast<socklen_t>(size)) == nullptr) {
    out[0] = '\0';
  }
}

// The address also goes into Context as a number. Callers filling an entry that is not an adapter
// address set Context back to 0 afterwards.
void set_addr_string(IP_ADDR_STRING* entry, uint32_t address_net, uint32_t mask_net) {
  dotted(address_net, entry->IpAddress.String, sizeof(entry->IpAddress.String));
  dotted(mask_net, entry->IpMask.String, sizeof(entry->IpMask.String));
  entry->Context = address_net;
}

// "\DEVICE\TCPIP_" and the GUID, which is ASCII, widened character by character.
void device_name(const char* guid, WCHAR* out, size_t size) {
  // The size counts characters, not bytes, and must be at least 1: both loops stop one short of it
  // to leave room for the terminator, cutting a name that is too long.
  size_t n = 0;
  for (const wchar_t* p = DEVICE_PREFIX; *p != L'\0' && n + 1 < size; ++p) {
    out[n++] = *p;
  }
  for (const char* p = guid; *p != '\0' && n + 1 < size; ++p) {
    out[n++] = static_cast<WCHAR>(static_cast<unsigned char>(*p));
  }
  out[n] = L'\0';
}

// Adapter queries go through here, so the loopback link is absent from their listings and lookups.
// On failure the errno value is returned and the vector is left unfiltered.
int read_adapters(std::vector<link_info>* adapters) {
  int error = iphlpapi_linux::read_links(adapters);
  if (error != 0) {
    return error;
  }
  adapters->erase(std::remove_if(adapters->begin(), adapters->end(), [](const link_info& l) { return l.loopback; }),
                  adapters->end());
  return 0;
}

// The pointer handed back points into the caller's vector, so it holds only while that vector
// lives and is not changed.
bool find_adapter(const std::vector<link_info>& adapters, uint32_t ifindex, const link_info** found) {
  for (const link_info& link : adapters) {
    if (link.ifindex == ifindex) {
      *found = &link;
      return true;
    }
  }
  return false;
}

// The gateway of the lowest-metric default route through each interface.
std::vector<route_row> default_routes() {
  std::vector<route_row> rows;
  // A failed read yields an empty list: the adapters are then reported without a gateway instead
  // of the whole query failing.
  if (iphlpapi_linux::read_routes(&rows) != 0) {
    return {};
  }
  // A mask of 0 marks a default route, and a next hop of 0 means the link itself, which leaves no
  // gateway to report.
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const route_row& r) { return r.mask != 0 || r.next_hop == 0; }),
             rows.end());
  // All the remaining rows are kept, lowest metric first, and fill_adapter takes the first one of
  // its interface. With metrics 100 and 50 on one interface, the gateway of 50 is found first.
  // Equal metrics keep the order they were read in.
  std::stable_sort(rows.begin(), rows.end(), [](const route_row& a, const route_row& b) { return a.metric < b.metric; });
  return rows;
}

// Expects a zeroed record: fields not set here, among them the Next pointers that end the lists,
// rely on it. The spare pointer is a cursor shared by all adapters of one call and moves on by one
// entry for each address after the first.
void fill_adapter(const link_info& link, const std::vector<route_row>& gateways, IP_ADAPTER_INFO* entry,
                  IP_ADDR_STRING** spare) {
  char guid[ADAPTER_GUID_TEXT_SIZE];
  adapter_guid_text(link.name.c_str(), guid);
  snprintf(entry->AdapterName, sizeof(entry->AdapterName), "%s", guid);
  snprintf(entry->Description, sizeof(entry->Description), "%s", link.name.c_str());
  entry->ComboIndex = link.ifindex;
  entry->Index = link.ifindex;
  // The length is capped before the copy, since a link's hardware address may be longer than the
  // record's array. A link without one gets length 0.
  entry->AddressLength = static_cast<UINT>(std::min<size_t>(link.hw_address.size(), MAX_ADAPTER_ADDRESS_LENGTH));
  memcpy(entry->Address, link.hw_address.data(), entry->AddressLength);
  entry->Type = if_type_of(link.arp_type);
  // Linux keeps no DHCP flag: an address handed out with a lifetime came from
  // DHCP; the program's adapters get theirs from the driver's DHCP masquerade.
  bool dynamic = link.own_adapter;
  // The record has one DHCP flag for the whole adapter, so a single address that is not permanent
  // is enough to set it.
  for (const auto& address : link.addresses) {
    dynamic = dynamic || !address.permanent;
  }
  entry->DhcpEnabled = dynamic ? 1 : 0;

  if (link.addresses.empty()) {
    set_addr_string(&entry->IpAddressList, 0, 0);
    entry->IpAddressList.Context = 0;
  }
  IP_ADDR_STRING* tail = nullptr;
  for (const auto& address : link.addresses) {
    // The first address goes into the entry inside the record, later ones into spare entries.
    // Three addresses use the built-in entry and two spares, chained in that order.
    IP_ADDR_STRING* slot = tail == nullptr ? &entry->IpAddressList : (*spare)++;
    set_addr_string(slot, address.local, address.mask);
    if (tail != nullptr) {
      tail->Next = slot;
    }
    tail = slot;
  }

  set_addr_string(&entry->GatewayList, 0, 0);
  entry->GatewayList.Context = 0;
  for (const route_row& row : gateways) {
    if (row.ifindex == link.ifindex) {
      set_addr_string(&entry->GatewayList, row.next_hop, 0xFFFFFFFFu);
      entry->GatewayList.Context = 0;
      // The list is sorted by metric, so the first match is the preferred gateway and later ones
      // are ignored.
      break;
    }
  }
  // DHCP server, WINS servers and lease times: Linux keeps none of them per
  // interface; the records stay empty as for an adapter without them.
}

}  // namespace

extern "C" {

// An empty table is answered with ERROR_NO_DATA before the buffer is looked at, so even a size
// probe can get that answer. The size is written back only when the buffer is missing or too
// small.
DWORD WINAPI GetIpForwardTable(PMIB_IPFORWARDTABLE pIpForwardTable, PULONG pdwSize, BOOL bOrder) {
  if (pdwSize == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<route_row> rows;
  if (int error = iphlpapi_linux::read_routes(&rows)) {
    return status_of_errno(error);
  }
  if (rows.empty()) {
    return ERROR_NO_DATA;
  }
  if (bOrder) {
    std::stable_sort(rows.begin(), rows.end(), [](const route_row& a, const route_row& b) {
      if (a.dest != b.dest) return ntohl(a.dest) < ntohl(b.dest);
      if (a.mask != b.mask) return ntohl(a.mask) < ntohl(b.mask);
      if (a.next_hop != b.next_hop) return ntohl(a.next_hop) < ntohl(b.next_hop);
      return a.ifindex < b.ifindex;
    });
  }
  // The structure already declares one row, so the size is counted from the start of the array,
  // not from sizeof the whole. Three rows of 56 bytes after the 4-byte count need 172 bytes.
  const size_t needed = offsetof(MIB_IPFORWARDTABLE, table) + rows.size() * sizeof(MIB_IPFORWARDROW);
  if (pIpForwardTable == nullptr || *pdwSize < needed) {
    *pdwSize = static_cast<ULONG>(needed);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  memset(pIpForwardTable, 0, needed);
  pIpForwardTable->dwNumEntries = static_cast<DWORD>(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    MIB_IPFORWARDROW& row = pIpForwardTable->table[i];
    row.dwForwardDest = rows[i].dest;
    row.dwForwardMask = rows[i].mask;
    row.dwForwardNextHop = rows[i].next_hop;
    row.dwForwardIfIndex = rows[i].ifindex;
    row.dwForwardType = rows[i].next_hop != 0 ? MIB_IPROUTE_TYPE_INDIRECT : MIB_IPROUTE_TYPE_DIRECT;
    row.dwForwardProto = proto_of(rows[i].protocol);
    row.dwForwardMetric1 = rows[i].metric;
    // All ones is the Win32 mark for a metric that is not used.
    row.dwForwardMetric2 = row.dwForwardMetric3 = row.dwForwardMetric4 = row.dwForwardMetric5 = 0xFFFFFFFFu;
  }
  return ERROR_SUCCESS;
}

DWORD WINAPI CreateIpForwardEntry(PMIB_IPFORWARDROW pRoute) {
  if (pRoute == nullptr || !mask_is_contiguous(pRoute->dwForwardMask) ||
      (pRoute->dwForwardDest & ~pRoute->dwForwardMask) != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  if (pRoute->dwForwardType != MIB_IPROUTE_TYPE_DIRECT && pRoute->dwForwardType != MIB_IPROUTE_TYPE_INDIRECT &&
      pRoute->dwForwardType != MIB_IPROUTE_TYPE_OTHER) {
    return ERROR_INVALID_PARAMETER;
  }
  // Checked before the add so that an unknown interface gets ERROR_NOT_FOUND, whatever error the
  // route request itself would have ended in.
  if (!iphlpapi_linux::link_exists(pRoute->dwForwardIfIndex, nullptr)) {
    return ERROR_NOT_FOUND;
  }
  iphlpapi_linux::route_change change{};
  change.dest = pRoute->dwForwardDest;
  change.mask = pRoute->dwForwardMask;
  change.next_hop = pRoute->dwForwardNextHop;
  change.ifindex = pRoute->dwForwardIfIndex;
  change.metric = pRoute->dwForwardMetric1;
  change.protocol = rtprot_of(pRoute->dwForwardProto, false);
  // A direct route reaches its next hop on the link itself.
  change.onlink = pRoute->dwForwardType == MIB_IPROUTE_TYPE_DIRECT;
  return status_of_errno(iphlpapi_linux::add_route(change));
}

DWORD WINAPI DeleteIpForwardEntry(PMIB_IPFORWARDROW pRoute) {
  if (pRoute == nullptr || !mask_is_contiguous(pRoute->dwForwardMask)) {
    return ERROR_INVALID_PARAMETER;
  }
  iphlpapi_linux::route_change change{};
  change.dest = pRoute->dwForwardDest;
  change.mask = pRoute->dwForwardMask;
  change.next_hop = pRoute->dwForwardNextHop;
  change.ifindex = pRoute->dwForwardIfIndex;
  // The route as it was made: another of the same destination, gateway and interface (the
  // user's own, of another metric or protocol) is not this one.
  change.metric = pRoute->dwForwardMetric1;
  // Here a protocol other than NETMGMT or LOCAL becomes RTPROT_UNSPEC, where CreateIpForwardEntry
  // would use RTPROT_STATIC.
  change.protocol = rtprot_of(pRoute->dwForwardProto, true);
  return status_of_errno(iphlpapi_linux::delete_route(change));
}

DWORD WINAPI GetBestRoute(DWORD dwDestAddr, DWORD dwSourceAddr, PMIB_IPFORWARDROW pBestRoute) {
  (void)dwSourceAddr;  // the route is chosen by destination, as for a socket not bound yet
  if (pBestRoute == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  route_row chosen{};
  const int error = iphlpapi_linux::best_route(dwDestAddr, &chosen);
  // Caught before the general mapping, which would turn ENETUNREACH into ERROR_BAD_ARGUMENTS and
  // EHOSTUNREACH into ERROR_GEN_FAILURE. For a lookup they simply mean that no route leads there.
  if (error == ENETUNREACH || error == EHOSTUNREACH || error == ESRCH) {
    return ERROR_NOT_FOUND;
  }
  if (error != 0) {
    return status_of_errno(error);
  }
  memset(pBestRoute, 0, sizeof(*pBestRoute));
  pBestRoute->dwForwardDest = chosen.dest;
  pBestRoute->dwForwardMask = chosen.mask;
  pBestRoute->dwForwardNextHop = chosen.next_hop;
  pBestRoute->dwForwardIfIndex = chosen.ifindex;
  pBestRoute->dwForwardType = chosen.next_hop != 0 ? MIB_IPROUTE_TYPE_INDIRECT : MIB_IPROUTE_TYPE_DIRECT;
  pBestRoute->dwForwardProto = proto_of(chosen.protocol);
  pBestRoute->dwForwardMetric1 = chosen.metric;
  pBestRoute->dwForwardMetric2 = pBestRoute->dwForwardMetric3 = pBestRoute->dwForwardMetric4 =
      pBestRoute->dwForwardMetric5 = 0xFFFFFFFFu;
  return ERROR_SUCCESS;
}

DWORD WINAPI GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer) {
  if (SizePointer == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<link_info> adapters;
  if (int error = read_adapters(&adapters)) {
    return status_of_errno(error);
  }
  if (adapters.empty()) {
    return ERROR_NO_DATA;
  }
  // Counts the spare entries fill_adapter will take, so both must follow the same rule. Adapters
  // with 3, 1 and 0 addresses need 2 spares; the test for more than one also keeps 0 - 1 from
  // wrapping round.
  size_t extra_addresses = 0;
  for (const link_info& link : adapters) {
    if (link.addresses.size() > 1) {
      extra_addresses += link.addresses.size() - 1;
    }
  }
  // The buffer holds the array of adapter records first and the spare address entries of all
  // adapters after it, so the caller frees a single block.
  const size_t spare_offset = adapters.size() * sizeof(IP_ADAPTER_INFO);
  const size_t needed = spare_offset + extra_addresses * sizeof(IP_ADDR_STRING);
  if (AdapterInfo == nullptr || *SizePointer < needed) {
    *SizePointer = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  memset(AdapterInfo, 0, needed);
  // Read once for all adapters, and only after the size check, so a size probe does not read the
  // routes.
  const std::vector<route_row> gateways = default_routes();
  auto* spare = reinterpret_cast<IP_ADDR_STRING*>(reinterpret_cast<char*>(AdapterInfo) + spare_offset);
  for (size_t i = 0; i < adapters.size(); ++i) {
    fill_adapter(adapters[i], gateways, &AdapterInfo[i], &spare);
    // Callers walk the records by Next, although they lie side by side as an array.
    AdapterInfo[i].Next = i + 1 < adapters.size() ? &AdapterInfo[i + 1] : nullptr;
  }
  return ERROR_SUCCESS;
}

DWORD WINAPI GetPerAdapterInfo(ULONG IfIndex, PIP_PER_ADAPTER_INFO pPerAdapterInfo, PULONG pOutBufLen) {
  if (pOutBufLen == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<link_info> adapters;
  if (int error = read_adapters(&adapters)) {
    return status_of_errno(error);
  }
  const link_info* link = nullptr;
  // The index is checked before the buffer, so an unknown or loopback interface is refused even in
  // a size probe.
  if (!find_adapter(adapters, IfIndex, &link)) {
    return ERROR_INVALID_PARAMETER;
  }
  const size_t needed = sizeof(IP_PER_ADAPTER_INFO);
  if (pPerAdapterInfo == nullptr || *pOutBufLen < needed) {
    *pOutBufLen = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  // Linux keeps name servers for the whole system, none per interface, and
  // has no address autoconfiguration of this kind: the list stays empty.
  memset(pPerAdapterInfo, 0, needed);
  return ERROR_SUCCESS;
}

DWORD WINAPI GetInterfaceInfo(PIP_INTERFACE_INFO pIfTable, PULONG dwOutBufLen) {
  if (dwOutBufLen == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<link_info> adapters;
  if (int error = read_adapters(&adapters)) {
    return status_of_errno(error);
  }
  if (adapters.empty()) {
    return ERROR_NO_DATA;
  }
  const size_t needed = offsetof(IP_INTERFACE_INFO, Adapter) + adapters.size() * sizeof(IP_ADAPTER_INDEX_MAP);
  if (pIfTable == nullptr || *dwOutBufLen < needed) {
    *dwOutBufLen = static_cast<ULONG>(needed);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  memset(pIfTable, 0, needed);
  pIfTable->NumAdapters = static_cast<LONG>(adapters.size());
  for (size_t i = 0; i < adapters.size(); ++i) {
    char guid[ADAPTER_GUID_TEXT_SIZE];
    adapter_guid_text(adapters[i].name.c_str(), guid);
    IP_ADAPTER_INDEX_MAP& map = pIfTable->Adapter[i];
    map.Index = adapters[i].ifindex;
    // The limit is the length of the Name array in characters, as device_name expects.
    device_name(guid, map.Name, MAX_ADAPTER_NAME);
  }
  return ERROR_SUCCESS;
}

DWORD WINAPI GetAdapterIndex(LPWSTR AdapterName, PULONG IfIndex) {
  if (AdapterName == nullptr || IfIndex == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  const size_t prefix_length = wcslen(DEVICE_PREFIX);
  // The prefix is matched without regard to case, and a name that ends right after it is refused
  // as malformed.
  if (wcslen(AdapterName) <= prefix_length || wcsncasecmp(AdapterName, DEVICE_PREFIX, prefix_length) != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  char wanted[ADAPTER_GUID_TEXT_SIZE];
  const wchar_t* guid = AdapterName + prefix_length;
  size_t n = 0;
  for (; guid[n] != L'\0'; ++n) {
    // One place is kept for the terminator. Text that is too long or not ASCII cannot be an
    // adapter's GUID, so the answer is that no such device exists, not that the parameter is
    // wrong.
    if (n + 1 >= sizeof(wanted) || guid[n] > 0x7F) {
      return ERROR_DEV_NOT_EXIST;
    }
    wanted[n] = static_cast<char>(guid[n]);
  }
  wanted[n] = '\0';
  std::vector<link_info> adapters;
  if (int error = read_adapters(&adapters)) {
    return status_of_errno(error);
  }
  for (const link_info& link : adapters) {
    char text[ADAPTER_GUID_TEXT_SIZE];
    // The GUID is worked out from the interface name, so there is no table to look it up in: it is
    // computed for each adapter and compared.
    adapter_guid_text(link.name.c_str(), text);
    if (adapter_guid_equal(text, wanted)) {
      *IfIndex = link.ifindex;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_DEV_NOT_EXIST;
}

DWORD WINAPI FlushIpNetTable(DWORD dwIfIndex) {
  if (!iphlpapi_linux::link_exists(dwIfIndex, nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return status_of_errno(iphlpapi_linux::flush_neighbours(dwIfIndex));
}

NETIO_STATUS WINAPI ConvertInterfaceIndexToLuid(NET_IFINDEX InterfaceIndex, PNET_LUID InterfaceLuid) {
  if (InterfaceLuid == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  unsigned int arp_type = 0;
  // The LUID holds the index in 24 bits; larger Linux indexes have no LUID.
  if (InterfaceIndex >= (1u << 24) || !iphlpapi_linux::link_exists(InterfaceIndex, &arp_type)) {
    return ERROR_FILE_NOT_FOUND;
  }
  // Clearing the whole value first zeroes the reserved bits, so two LUIDs made for the same
  // interface compare equal as plain numbers.
  InterfaceLuid->Value = 0;
  InterfaceLuid->Info.NetLuidIndex = InterfaceIndex;
  InterfaceLuid->Info.IfType = if_type_of(arp_type);
  return ERROR_SUCCESS;
}

NETIO_STATUS WINAPI ConvertInterfaceLuidToIndex(const NET_LUID* InterfaceLuid, PNET_IFINDEX InterfaceIndex) {
  if (InterfaceLuid == nullptr || InterfaceIndex == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  const NET_IFINDEX index = static_cast<NET_IFINDEX>(InterfaceLuid->Info.NetLuidIndex);
  unsigned int arp_type = 0;
  // The type must match as well as the index. A LUID made for an Ethernet adapter is thus refused
  // if its index now belongs to a PPP link.
  if (!iphlpapi_linux::link_exists(index, &arp_type) || InterfaceLuid->Info.IfType != if_type_of(arp_type)) {
    return ERROR_FILE_NOT_FOUND;
  }
  *InterfaceIndex = index;
  return ERROR_SUCCESS;
}

}  // extern "C"
