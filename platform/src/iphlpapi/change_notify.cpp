// The IP helper's change notifications: each registration has a routing socket of its own and
// a thread that turns what it reports into the Win32 rows and calls the caller back.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "change_notify_linux.h"
#include "platform/never_destroyed.h"

using iphlpapi_linux::change_kind;
using iphlpapi_linux::change_listener;
using iphlpapi_linux::net_change;

namespace {

// A failing routing socket is read again after this pause rather than in a tight loop; a
// cancel cuts the pause short.
constexpr auto FAILED_READ_PAUSE = std::chrono::seconds(1);

struct registration {
  change_kind kind;
  ADDRESS_FAMILY family;
  void* callback;
  void* context;
  bool initial;
  change_listener listener;
  std::atomic<bool> cancelled{false};
  std::thread thread;
};

// Never destroyed: a registration's thread may still run while the process exits.
std::mutex& registry_lock() {
  static platform::NeverDestroyed<std::mutex> lock;
  return lock.get();
}
std::map<HANDLE, std::shared_ptr<registration>>& registry() {
  static platform::NeverDestroyed<std::map<HANDLE, std::shared_ptr<registration>>> table;
  return table.get();
}

void fill_address(SOCKADDR_INET* out, int family, const uint8_t* bytes) {
  memset(out, 0, sizeof(*out));
  out->si_family = static_cast<ADDRESS_FAMILY>(family);
  if (family == AF_INET)
    memcpy(&out->Ipv4.sin_addr, bytes, 4);
  else if (family == AF_INET6)
    memcpy(&out->Ipv6.sin6_addr, bytes, 16);
}

NET_LUID luid_of(uint32_t ifindex) {
  NET_LUID luid{};
  ConvertInterfaceIndexToLuid(ifindex, &luid);
  return luid;
}

MIB_NOTIFICATION_TYPE type_of(const net_change& change) {
  if (change.removed) return MibDeleteInstance;
  return change.added ? MibAddInstance : MibParameterNotification;
}

void tell_without_row(registration& r, MIB_NOTIFICATION_TYPE type);

void tell_route(registration& r, const net_change& change) {
  // A link whose carrier came or went took its routes out of the table in use or brought them
  // back; a rule or a route of another table changed what the system chooses: the table and
  // the system's choices are to be read again.
  if (change.carrier || change.choice) {
    tell_without_row(r, MibParameterNotification);
    return;
  }
  MIB_IPFORWARD_ROW2 row{};
  row.InterfaceIndex = change.ifindex;
  row.InterfaceLuid = luid_of(change.ifindex);
  fill_address(&row.DestinationPrefix.Prefix, change.family, change.address);
  row.DestinationPrefix.PrefixLength = change.prefix_length;
  fill_address(&row.NextHop, change.family, change.next_hop);
  row.ValidLifetime = row.PreferredLifetime = 0xFFFFFFFFu;
  row.Metric = change.metric;
  row.Protocol = MIB_IPPROTO_NETMGMT;
  row.Immortal = TRUE;
  row.Origin = NlroManual;
  // A route is told of as added or deleted; the system replaces a route by adding it again.
  const MIB_NOTIFICATION_TYPE type = change.removed ? MibDeleteInstance : MibAddInstance;
  reinterpret_cast<PIPFORWARD_CHANGE_CALLBACK>(r.callback)(r.context, &row, type);
}

void tell_interface(registration& r, const net_change& change) {
  // A link is an interface of each family the registration asked for.
  const ADDRESS_FAMILY families[] = {AF_INET, AF_INET6};
  for (ADDRESS_FAMILY family : families) {
    if (r.family != AF_UNSPEC && r.family != family) continue;
    if (r.cancelled.load()) return;
    MIB_IPINTERFACE_ROW row{};
    row.Family = family;
    row.InterfaceIndex = change.ifindex;
    row.InterfaceLuid = luid_of(change.ifindex);
    row.NlMtu = change.mtu;
    row.Connected = change.connected ? TRUE : FALSE;
    reinterpret_cast<PIPINTERFACE_CHANGE_CALLBACK>(r.callback)(r.context, &row, type_of(change));
  }
}

void tell_address(registration& r, const net_change& change) {
  MIB_UNICASTIPADDRESS_ROW row{};
  fill_address(&row.Address, change.family, change.address);
  row.InterfaceIndex = change.ifindex;
  row.InterfaceLuid = luid_of(change.ifindex);
  row.PrefixOrigin = IpPrefixOriginManual;
  row.SuffixOrigin = IpSuffixOriginManual;
  row.ValidLifetime = change.valid_lifetime;
  row.PreferredLifetime = change.preferred_lifetime;
  row.OnLinkPrefixLength = change.prefix_length;
  row.DadState = IpDadStatePreferred;
  // Removed or added: an address is never changed in place.
  const MIB_NOTIFICATION_TYPE type = change.removed ? MibDeleteInstance : MibAddInstance;
  reinterpret_cast<PUNICAST_IPADDRESS_CHANGE_CALLBACK>(r.callback)(r.context, &row, type);
}

// A call without a row: the initial notification, or changes that could not be told one by one.
void tell_without_row(registration& r, MIB_NOTIFICATION_TYPE type) {
  switch (r.kind) {
    case change_kind::route:
      reinterpret_cast<PIPFORWARD_CHANGE_CALLBACK>(r.callback)(r.context, nullptr, type);
      break;
    case change_kind::link:
      reinterpret_cast<PIPINTERFACE_CHANGE_CALLBACK>(r.callback)(r.context, nullptr, type);
      break;
    case change_kind::address:
      reinterpret_cast<PUNICAST_IPADDRESS_CHANGE_CALLBACK>(r.callback)(r.context, nullptr, type);
      break;
  }
}

void run(const std::shared_ptr<registration>& r) {
  if (r->initial && !r->cancelled.load()) tell_without_row(*r, MibInitialNotification);
  std::vector<net_change> changes;
  while (!r->cancelled.load()) {
    changes.clear();
    switch (r->listener.next(&changes)) {
      case change_listener::wait_result::woken:
        return;
      case change_listener::wait_result::failed: {
        char line[96];
        snprintf(line, sizeof(line), "[iphlpapi] a change notification's read failed: %s\n", strerror(errno));
        OutputDebugStringA(line);
        // Changes may have been missed meanwhile: the caller reads the table again.
        if (!r->cancelled.load()) tell_without_row(*r, MibParameterNotification);
        if (r->listener.rest(FAILED_READ_PAUSE)) return;
        continue;
      }
      case change_listener::wait_result::overflow:
        if (!r->cancelled.load()) tell_without_row(*r, MibParameterNotification);
        continue;
      case change_listener::wait_result::changes:
        break;
    }
    for (const net_change& change : changes) {
      if (r->cancelled.load()) return;
      switch (r->kind) {
        case change_kind::route: tell_route(*r, change); break;
        case change_kind::link: tell_interface(*r, change); break;
        case change_kind::address: tell_address(*r, change); break;
      }
    }
  }
}

NETIO_STATUS start(change_kind kind, ADDRESS_FAMILY family, void* callback, PVOID context, BOOLEAN initial,
                   HANDLE* handle) {
  if (callback == nullptr || handle == nullptr) return ERROR_INVALID_PARAMETER;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return ERROR_INVALID_PARAMETER;
  auto r = std::make_shared<registration>();
  r->kind = kind;
  r->family = family;
  r->callback = callback;
  r->context = context;
  r->initial = initial != FALSE;
  const int error = r->listener.open(kind, family);
  if (error == ENOMEM || error == ENOBUFS) return ERROR_NOT_ENOUGH_MEMORY;
  if (error == EPERM || error == EACCES) return ERROR_ACCESS_DENIED;
  if (error != 0) return ERROR_GEN_FAILURE;
  const HANDLE id = r.get();
  std::lock_guard<std::mutex> g(registry_lock());
  try {
    r->thread = std::thread(run, r);
  } catch (const std::system_error&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  registry()[id] = r;
  *handle = id;
  return NO_ERROR;
}

}  // namespace

NETIO_STATUS WINAPI NotifyRouteChange2(ADDRESS_FAMILY AddressFamily, PIPFORWARD_CHANGE_CALLBACK Callback,
                                       PVOID CallerContext, BOOLEAN InitialNotification, HANDLE* NotificationHandle) {
  return start(change_kind::route, AddressFamily, reinterpret_cast<void*>(Callback), CallerContext,
               InitialNotification, NotificationHandle);
}

NETIO_STATUS WINAPI NotifyIpInterfaceChange(ADDRESS_FAMILY Family, PIPINTERFACE_CHANGE_CALLBACK Callback,
                                            PVOID CallerContext, BOOLEAN InitialNotification,
                                            HANDLE* NotificationHandle) {
  return start(change_kind::link, Family, reinterpret_cast<void*>(Callback), CallerContext, InitialNotification,
               NotificationHandle);
}

NETIO_STATUS WINAPI NotifyUnicastIpAddressChange(ADDRESS_FAMILY Family, PUNICAST_IPADDRESS_CHANGE_CALLBACK Callback,
                                                 PVOID CallerContext, BOOLEAN InitialNotification,
                                                 HANDLE* NotificationHandle) {
  return start(change_kind::address, Family, reinterpret_cast<void*>(Callback), CallerContext, InitialNotification,
               NotificationHandle);
}

NETIO_STATUS WINAPI CancelMibChangeNotify2(HANDLE NotificationHandle) {
  if (NotificationHandle == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<registration> r;
  {
    std::lock_guard<std::mutex> g(registry_lock());
    auto it = registry().find(NotificationHandle);
    if (it == registry().end()) return ERROR_INVALID_HANDLE;
    r = it->second;
    registry().erase(it);
  }
  r->cancelled.store(true);
  r->listener.wake();
  // From its own callback the thread cannot be waited for: it ends by itself once the
  // callback returns, holding the registration until then.
  if (r->thread.get_id() == std::this_thread::get_id())
    r->thread.detach();
  else
    r->thread.join();
  return NO_ERROR;
}
