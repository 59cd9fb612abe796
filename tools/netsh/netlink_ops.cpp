/*
 * Carries out a parsed Command on the kernel's route and address tables. execute opens a route
 * netlink socket, findInterface resolves the interface to an index and flags, and one of three
 * helpers builds the libnl object and sends the request. The helpers share that socket, return
 * false with a message on failure, and leave cleanup to the unique_ptr types, except for the route
 * and address objects, which they release themselves after the request.
 */
#include "netlink_ops.h"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/route.h>

#include <cstdlib>
#include <memory>

namespace netsh {

namespace {

struct SocketCloser {
  void operator()(nl_sock* s) const { nl_socket_free(s); }
};
struct CacheFree {
  void operator()(nl_cache* c) const { nl_cache_free(c); }
};
// Drops one reference rather than freeing outright: a route or address object that was given the
// nl_addr holds a reference of its own.
struct AddrPut {
  void operator()(nl_addr* a) const { nl_addr_put(a); }
};
using Socket = std::unique_ptr<nl_sock, SocketCloser>;
using Cache = std::unique_ptr<nl_cache, CacheFree>;
using Addr = std::unique_ptr<nl_addr, AddrPut>;

struct Interface {
  int index = 0;
  unsigned flags = 0;
};

// An index, an interface name, or the alias the adapter is known by.
bool findInterface(nl_sock* sk, const std::string& name, Interface* out, std::string* error) {
  nl_cache* raw = nullptr;
  if (rtnl_link_alloc_cache(sk, AF_UNSPEC, &raw) < 0) {
    *error = "cannot read the interfaces";
    return false;
  }
  // Owns the cache from here on, so the early return inside the loop frees it too. Index and flags
  // are copied out because the link objects go with it.
  Cache cache(raw);
  char* end = nullptr;
  const long number = strtol(name.c_str(), &end, 10);
  for (nl_object* o = nl_cache_get_first(cache.get()); o; o = nl_cache_get_next(o)) {
    auto* link = reinterpret_cast<rtnl_link*>(o);
    const char* alias = rtnl_link_get_ifalias(link);
    // The whole text has to be a number: "12" can match index 12, while "tun0" stops strtol at its
    // first letter. The check for an empty name is needed because strtol then also ends at the
    // terminator, with the value 0.
    const bool byIndex = !name.empty() && *end == '\0' && rtnl_link_get_ifindex(link) == number;
    if (byIndex || name == rtnl_link_get_name(link) || (alias && name == alias)) {
      out->index = rtnl_link_get_ifindex(link);
      out->flags = rtnl_link_get_flags(link);
      return true;
    }
  }
  *error = "no interface is called " + name;
  return false;
}

// Returns an empty Addr on failure, with the message already set, so callers only test the
// pointer.
Addr parse(const std::string& text, int family, std::string* error) {
  nl_addr* a = nullptr;
  if (nl_addr_parse(text.c_str(), family, &a) < 0) {
    *error = "not an address: " + text;
    return Addr();
  }
  return Addr(a);
}

bool routeCommand(nl_sock* sk, const Command& c, const Interface& iface, std::string* error) {
  Addr dst = parse(c.prefix, AF_INET6, error);
  if (!dst) return false;
  Addr via;
  if (!c.nexthop.empty()) {
    via = parse(c.nexthop, AF_INET6, error);
    if (!via) return false;
  }
  rtnl_route* route = rtnl_route_alloc();
  rtnl_route_set_family(route, AF_INET6);
  rtnl_route_set_table(route, RT_TABLE_MAIN);
  rtnl_route_set_protocol(route, RTPROT_STATIC);
  rtnl_route_set_dst(route, dst.get());
  rtnl_nexthop* nh = rtnl_route_nh_alloc();
  rtnl_route_nh_set_ifindex(nh, iface.index);
  if (via) {
    rtnl_route_nh_set_gateway(nh, via.get());
    // A point-to-point link has no neighbours to find a gateway among: the gateway only
    // names the other end.
    if (iface.flags & (IFF_POINTOPOINT | IFF_NOARP)) rtnl_route_nh_set_flags(nh, RTNH_F_ONLINK);
  }
  // The route takes ownership of the nexthop here, so rtnl_route_put below releases both.
  rtnl_route_add_nexthop(route, nh);
  // NLM_F_EXCL makes adding a route that already exists an error instead of replacing it.
  const int rc = c.action == Action::AddRoute6 ? rtnl_route_add(sk, route, NLM_F_CREATE | NLM_F_EXCL)
                                               : rtnl_route_delete(sk, route, 0);
  rtnl_route_put(route);
  if (rc < 0) {
    *error = std::string("route: ") + nl_geterror(rc);
    return false;
  }
  return true;
}

bool address6Command(nl_sock* sk, const Command& c, const Interface& iface, std::string* error) {
  Addr local = parse(c.address, AF_INET6, error);
  if (!local) return false;
  // The address alone: the route of its prefix is the engine's to add.
  nl_addr_set_prefixlen(local.get(), 128);
  rtnl_addr* addr = rtnl_addr_alloc();
  rtnl_addr_set_ifindex(addr, iface.index);
  rtnl_addr_set_family(addr, AF_INET6);
  rtnl_addr_set_local(addr, local.get());
  rtnl_addr_set_prefixlen(addr, 128);
  // With NLM_F_REPLACE, setting an address the interface already has succeeds, so the command can
  // be repeated.
  const int rc = c.action == Action::SetAddress6 ? rtnl_addr_add(sk, addr, NLM_F_CREATE | NLM_F_REPLACE)
                                                 : rtnl_addr_delete(sk, addr, 0);
  rtnl_addr_put(addr);
  if (rc < 0) {
    *error = std::string("address: ") + nl_geterror(rc);
    return false;
  }
  return true;
}

bool address4Command(nl_sock* sk, const Command& c, const Interface& iface, std::string* error) {
  nl_cache* raw = nullptr;
  if (rtnl_addr_alloc_cache(sk, &raw) < 0) {
    *error = "cannot read the addresses";
    return false;
  }
  Cache cache(raw);
  // The cache is a snapshot taken once, so deleting addresses in the kernel does not disturb the
  // walk. Other interfaces and IPv6 addresses are skipped.
  for (nl_object* o = nl_cache_get_first(cache.get()); o; o = nl_cache_get_next(o)) {
    auto* old = reinterpret_cast<rtnl_addr*>(o);
    if (rtnl_addr_get_ifindex(old) != iface.index || rtnl_addr_get_family(old) != AF_INET) continue;
    const int rc = rtnl_addr_delete(sk, old, 0);
    if (rc < 0) {
      *error = std::string("address: ") + nl_geterror(rc);
      return false;
    }
  }
  // parseCommand has already accepted this text with inet_pton, before the old addresses were
  // removed.
  Addr local = parse(c.address, AF_INET, error);
  if (!local) return false;
  nl_addr_set_prefixlen(local.get(), c.prefixLength);
  rtnl_addr* addr = rtnl_addr_alloc();
  rtnl_addr_set_ifindex(addr, iface.index);
  rtnl_addr_set_family(addr, AF_INET);
  rtnl_addr_set_local(addr, local.get());
  rtnl_addr_set_prefixlen(addr, c.prefixLength);
  // A /31 or /32 has no room for a broadcast address.
  if (c.prefixLength < 31) {
    in_addr a;
    inet_pton(AF_INET, c.address.c_str(), &a);
    // Length 0 is handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = c.prefixLength == 0 ? 0 : 0xFFFFFFFFu << (32 - c.prefixLength);
    in_addr b;
    b.s_addr = htonl(ntohl(a.s_addr) | ~mask);
    Addr broadcast(nl_addr_build(AF_INET, &b, sizeof(b)));
    rtnl_addr_set_broadcast(addr, broadcast.get());
  }
  const int rc = rtnl_addr_add(sk, addr, NLM_F_CREATE | NLM_F_REPLACE);
  rtnl_addr_put(addr);
  if (rc < 0) {
    *error = std::string("address: ") + nl_geterror(rc);
    return false;
  }
  return true;
}

}  // namespace

bool execute(const Command& c, std::string* error) {
  // Refused before a socket is opened or the interface is looked up; parseCommand leaves the
  // interface empty for this action.
  if (c.action == Action::ServerList) {
    *error = "DNS and WINS server lists per interface are not supported here";
    return false;
  }
  Socket sk(nl_socket_alloc());
  if (!sk || nl_connect(sk.get(), NETLINK_ROUTE) < 0) {
    *error = "cannot open a netlink socket";
    return false;
  }
  Interface iface;
  if (!findInterface(sk.get(), c.interface, &iface, error)) return false;
  switch (c.action) {
    case Action::AddRoute6:
    case Action::DeleteRoute6:
      return routeCommand(sk.get(), c, iface, error);
    case Action::SetAddress6:
    case Action::DeleteAddress6:
      return address6Command(sk.get(), c, iface, error);
    case Action::SetAddress4:
      return address4Command(sk.get(), c, iface, error);
    // Already answered above; the case keeps the switch complete over Action.
    case Action::ServerList:
      break;
  }
  return false;
}

}  // namespace netsh
