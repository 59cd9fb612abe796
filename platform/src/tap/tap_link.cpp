/*
 * Changes and queries one network interface through libnl's route socket. Each public operation
 * opens a socket of its own, looks up or builds the libnl object it needs, sends the request,
 * releases what it took and turns libnl's negative result into a positive errno value. No state is
 * kept between calls. Addresses are built the same way for adding and deleting, including a label
 * made from the interface's name, and that label is how leftover addresses are found again.
 */
#include "tap_link.h"

#include <errno.h>
#include <linux/if.h>
#include <netlink/addr.h>
#include <netlink/errno.h>
#include <netlink/netlink.h>
#include <linux/ip.h>
#include <netlink/cache.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/link/inet.h>
#include <netlink/socket.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

namespace tap_link {
namespace {

// Frees the socket on each way out of a function. sock stays null when opening failed, because
// open_route_socket writes its result only on success.
struct socket_holder {
  nl_sock* sock = nullptr;
  ~socket_holder() {
    if (sock != nullptr) nl_socket_free(sock);
  }
};

// On success the caller owns a reference to the link and must release it with rtnl_link_put; on
// failure there is nothing to release.
int with_link(uint32_t ifindex, nl_sock* sock, rtnl_link** link) {
  const int rc = rtnl_link_get_kernel(sock, static_cast<int>(ifindex), nullptr, link);
  return rc < 0 ? errno_of(rc) : 0;
}

// "<interface>:tap", or empty when the interface's name leaves no room for it.
std::string lease_label(uint32_t ifindex) {
  socket_holder h;
  if (open_route_socket(&h.sock) != 0) return std::string();
  rtnl_link* link = nullptr;
  if (with_link(ifindex, h.sock, &link) != 0) return std::string();
  const char* name = rtnl_link_get_name(link);
  // The name belongs to the link object, so it is copied before the link is released.
  std::string label = name != nullptr ? std::string(name) + ":tap" : std::string();
  rtnl_link_put(link);
  // IFNAMSIZ is 16 and includes the terminator, so a label has at most 15 characters and the
  // interface's name at most 11. A longer name gives an empty label.
  return label.size() < IFNAMSIZ ? label : std::string();
}

// The caller releases the result with rtnl_addr_put; null is reported as ENOMEM by both callers.
// Without a label the address is still built, but delete_lease_addresses cannot find it later.
rtnl_addr* build_address(uint32_t ifindex, const lease_address& address) {
  rtnl_addr* addr = rtnl_addr_alloc();
  if (addr == nullptr) return nullptr;
  rtnl_addr_set_ifindex(addr, static_cast<int>(ifindex));
  const std::string label = lease_label(ifindex);
  if (!label.empty()) rtnl_addr_set_label(addr, label.c_str());
  rtnl_addr_set_family(addr, AF_INET);
  nl_addr* local = nl_addr_build(AF_INET, &address.local, 4);
  if (local == nullptr) {
    rtnl_addr_put(addr);
    return nullptr;
  }
  nl_addr_set_prefixlen(local, address.prefix_length);
  rtnl_addr_set_local(addr, local);
  // The address object holds its own reference by now, so this one is given back.
  nl_addr_put(local);
  if (address.peer != 0) {
    nl_addr* peer = nl_addr_build(AF_INET, &address.peer, 4);
    if (peer == nullptr) {
      rtnl_addr_put(addr);
      return nullptr;
    }
    nl_addr_set_prefixlen(peer, address.prefix_length);
    rtnl_addr_set_peer(addr, peer);
    nl_addr_put(peer);
  }
  rtnl_addr_set_prefixlen(addr, address.prefix_length);
  return addr;
}

}  // namespace

// Expects a negative libnl result. Zero would fall to the default and come out as EIO, so callers
// test for rc < 0 first. TapDevice relies on some of these values: EEXIST marks an address that
// was already there, ESRCH and EADDRNOTAVAIL one that is already gone.
int errno_of(int nl_error) {
  switch (-nl_error) {
    case NLE_NOMEM: return ENOMEM;
    case NLE_PERM: return EPERM;
    case NLE_NOACCESS: return EACCES;
    case NLE_EXIST: return EEXIST;
    case NLE_NODEV: return ENODEV;
    case NLE_OBJ_NOTFOUND: return ESRCH;
    case NLE_NOADDR: return EADDRNOTAVAIL;
    case NLE_INVAL: return EINVAL;
    case NLE_AGAIN: return EAGAIN;
    case NLE_BUSY: return EBUSY;
    case NLE_RANGE: return ERANGE;
    default: return EIO;
  }
}

// On success the caller owns the connected socket; on failure *out is left as it was.
int open_route_socket(nl_sock** out) {
  nl_sock* sock = nl_socket_alloc();
  if (sock == nullptr) return ENOMEM;
  const int rc = nl_connect(sock, NETLINK_ROUTE);
  if (rc < 0) {
    nl_socket_free(sock);
    return errno_of(rc);
  }
  *out = sock;
  return 0;
}

int set_link_up(uint32_t ifindex, bool up, bool* was_up) {
  socket_holder h;
  if (int error = open_route_socket(&h.sock)) return error;
  rtnl_link* link = nullptr;
  if (int error = with_link(ifindex, h.sock, &link)) return error;
  const bool is_up = (rtnl_link_get_flags(link) & IFF_UP) != 0;
  // Filled in before the change is tried, so it is valid even when the change fails, but not when
  // the link could not be looked up.
  if (was_up != nullptr) *was_up = is_up;
  int error = 0;
  if (is_up != up) {
    // The change object carries just the IFF_UP flag, so the link's other settings stay as they
    // are. Nothing is sent when the link is already in the wanted state.
    rtnl_link* change = rtnl_link_alloc();
    if (change == nullptr) {
      rtnl_link_put(link);
      return ENOMEM;
    }
    if (up) {
      rtnl_link_set_flags(change, IFF_UP);
    } else {
      rtnl_link_unset_flags(change, IFF_UP);
    }
    const int rc = rtnl_link_change(h.sock, link, change, 0);
    error = rc < 0 ? errno_of(rc) : 0;
    rtnl_link_put(change);
  }
  rtnl_link_put(link);
  return error;
}

int link_mtu(uint32_t ifindex, uint32_t* mtu) {
  socket_holder h;
  if (int error = open_route_socket(&h.sock)) return error;
  rtnl_link* link = nullptr;
  if (int error = with_link(ifindex, h.sock, &link)) return error;
  *mtu = rtnl_link_get_mtu(link);
  rtnl_link_put(link);
  return 0;
}

int ignore_routes_while_link_down(uint32_t ifindex) {
  socket_holder h;
  if (int error = open_route_socket(&h.sock)) return error;
  rtnl_link* link = nullptr;
  if (int error = with_link(ifindex, h.sock, &link)) return error;
  rtnl_link* change = rtnl_link_alloc();
  // This value stands when the change object could not be allocated; otherwise the result of the
  // request replaces it.
  int error = ENOMEM;
  if (change != nullptr) {
    int rc = rtnl_link_inet_set_conf(change, IPV4_DEVCONF_IGNORE_ROUTES_WITH_LINKDOWN, 1);
    if (rc == 0) rc = rtnl_link_change(h.sock, link, change, 0);
    error = rc < 0 ? errno_of(rc) : 0;
    rtnl_link_put(change);
  }
  rtnl_link_put(link);
  return error;
}

int add_address(uint32_t ifindex, const lease_address& address) {
  socket_holder h;
  if (int error = open_route_socket(&h.sock)) return error;
  rtnl_addr* addr = build_address(ifindex, address);
  if (addr == nullptr) return ENOMEM;
  if (address.lifetime_seconds != 0) {
    // Both lifetimes are equal, so the address stays preferred until the kernel removes it at
    // expiry.
    rtnl_addr_set_valid_lifetime(addr, address.lifetime_seconds);
    rtnl_addr_set_preferred_lifetime(addr, address.lifetime_seconds);
  }
  // NLM_F_EXCL makes the kernel answer EEXIST instead of altering an address that is already
  // there; applyLease depends on this to leave such an address alone.
  const int rc = rtnl_addr_add(h.sock, addr, NLM_F_EXCL);
  rtnl_addr_put(addr);
  return rc < 0 ? errno_of(rc) : 0;
}

int delete_address(uint32_t ifindex, const lease_address& address) {
  socket_holder h;
  if (int error = open_route_socket(&h.sock)) return error;
  // The lifetimes are left out because they do not identify an address; local address, peer,
  // prefix length and label do.
  rtnl_addr* addr = build_address(ifindex, address);
  if (addr == nullptr) return ENOMEM;
  const int rc = rtnl_addr_delete(h.sock, addr, 0);
  rtnl_addr_put(addr);
  return rc < 0 ? errno_of(rc) : 0;
}

int delete_lease_addresses(uint32_t ifindex, bool* removed) {
  if (removed != nullptr) *removed = false;
  const std::string label = lease_label(ifindex);
  // Without a label there is nothing to recognise the lease by, so no address is touched and the
  // call succeeds.
  if (label.empty()) return 0;
  socket_holder h;
  if (int error = open_route_socket(&h.sock)) return error;
  nl_cache* cache = nullptr;
  int rc = rtnl_addr_alloc_cache(h.sock, &cache);
  if (rc < 0) return errno_of(rc);
  std::vector<rtnl_addr*> ours;
  // The cache holds the addresses of all interfaces and families, hence the test of index and
  // family as well as the label. The collected pointers are borrowed from the cache, which must
  // not be freed before the deletions are done.
  for (nl_object* obj = nl_cache_get_first(cache); obj != nullptr; obj = nl_cache_get_next(obj)) {
    auto* addr = reinterpret_cast<rtnl_addr*>(obj);
    const char* its = rtnl_addr_get_label(addr);
    if (rtnl_addr_get_ifindex(addr) == static_cast<int>(ifindex) && rtnl_addr_get_family(addr) == AF_INET &&
        its != nullptr && label == its) {
      ours.push_back(addr);
    }
  }
  int error = 0;
  for (rtnl_addr* addr : ours) {
    rc = rtnl_addr_delete(h.sock, addr, 0);
    // The first error is kept and the loop goes on, so one failed deletion does not keep the
    // others from being tried.
    if (rc < 0 && error == 0) error = errno_of(rc);
  }
  if (removed != nullptr) *removed = !ours.empty();
  nl_cache_free(cache);
  return error;
}

}  // namespace tap_link
