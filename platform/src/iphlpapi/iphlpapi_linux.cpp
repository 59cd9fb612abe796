/*
 * Reads and changes IPv4 routes, links and neighbours over rtnetlink, turning failures into
 * positive errno values. Each public call opens its own socket and closes it on return, so calls
 * share no state. A route change is built by route_message, then sent by transact, which waits for
 * the kernel's answer. Routes are parsed by hand from a raw dump, while links, addresses and
 * neighbours come through libnl caches. Addresses and masks stay in network byte order throughout
 * and leave it only to count or shift prefix bits.
 */
#include "iphlpapi_linux.h"

#include <arpa/inet.h>
#include <errno.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <linux/if.h>
#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>
#include <netlink/socket.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "adapter_mark.h"
#include "platform/unique_fd.h"

namespace iphlpapi_linux {
namespace {

struct socket_deleter {
  void operator()(nl_sock* sock) const { nl_socket_free(sock); }
};
struct cache_deleter {
  void operator()(nl_cache* cache) const { nl_cache_free(cache); }
};
struct msg_deleter {
  void operator()(nl_msg* msg) const { nlmsg_free(msg); }
};
// Callback sets are reference counted. The clones made here hold a single reference, so dropping
// it frees them.
struct cb_deleter {
  void operator()(nl_cb* cb) const { nl_cb_put(cb); }
};

using socket_ptr = std::unique_ptr<nl_sock, socket_deleter>;
using cache_ptr = std::unique_ptr<nl_cache, cache_deleter>;
using msg_ptr = std::unique_ptr<nl_msg, msg_deleter>;
using cb_ptr = std::unique_ptr<nl_cb, cb_deleter>;

// libnl folds errno values into its own codes; callers need the errno back.
int errno_of(int nl_error) {
  // libnl returns its codes negated, so the sign is turned back before the lookup: -NLE_EXIST
  // gives EEXIST.
  switch (-nl_error) {
    case NLE_NOMEM: return ENOMEM;
    case NLE_PERM: return EPERM;
    case NLE_NOACCESS: return EACCES;
    case NLE_EXIST: return EEXIST;
    case NLE_NODEV: return ENODEV;
    // flush_neighbours relies on this value to recognise an entry that has already gone.
    case NLE_OBJ_NOTFOUND: return ESRCH;
    case NLE_INVAL: return EINVAL;
    case NLE_AGAIN: return EAGAIN;
    case NLE_BUSY: return EBUSY;
    // Codes without a case of their own all become EIO and can no longer be told apart.
    default: return EIO;
  }
}

// The socket is handed over only once connected. On failure *out keeps what it held and the new
// socket is freed here.
int open_socket(socket_ptr* out) {
  socket_ptr sock(nl_socket_alloc());
  if (!sock) {
    return ENOMEM;
  }
  int rc = nl_connect(sock.get(), NETLINK_ROUTE);
  if (rc < 0) {
    return errno_of(rc);
  }
  *out = std::move(sock);
  return 0;
}

// The ends are handled apart because shifting a 32-bit value by 32 is undefined. Prefix 24 shifts
// by 8 to 0xFFFFFF00, which htonl puts in network order as 255.255.255.0.
uint32_t mask_of_prefix(int prefix_length) {
  if (prefix_length <= 0) {
    return 0;
  }
  if (prefix_length >= 32) {
    return 0xFFFFFFFFu;
  }
  return htonl(0xFFFFFFFFu << (32 - prefix_length));
}

int prefix_of_mask(uint32_t mask_net) {
  uint32_t mask = ntohl(mask_net);
  int prefix = 0;
  while (prefix < 32 && (mask & (0x80000000u >> prefix))) {
    ++prefix;
  }
  return prefix;
}

// Gives 0 for an address that is missing, of another family or not four bytes long, so callers
// need no check of their own.
uint32_t ipv4_of(nl_addr* addr) {
  if (addr == nullptr || nl_addr_get_family(addr) != AF_INET || nl_addr_get_len(addr) != 4) {
    return 0;
  }
  uint32_t value;
  memcpy(&value, nl_addr_get_binary_addr(addr), 4);
  return value;
}

// Filled in by the callbacks below while nl_recvmsgs runs: done once the kernel has answered,
// error as a positive errno or 0.
struct transaction_state {
  bool done = false;
  int error = 0;
};

int on_error(sockaddr_nl*, nlmsgerr* err, void* arg) {
  auto* state = static_cast<transaction_state*>(arg);
  // The kernel sends a negative errno. Taking it from here keeps the exact value, which libnl's
  // own codes would blur.
  state->error = -err->error;
  state->done = true;
  return NL_STOP;
}

// An acknowledgement means success, so error keeps its initial 0.
int on_ack(nl_msg*, void* arg) {
  static_cast<transaction_state*>(arg)->done = true;
  return NL_STOP;
}

// Sends one request and waits for the kernel's answer, keeping its errno.
int transact(nl_msg* msg) {
  socket_ptr sock;
  if (int rc = open_socket(&sock)) {
    return rc;
  }
  // The handlers go on a clone, leaving the socket's own callback set as it was. They hold
  // pointers to state on this stack, so the clone must not outlive the call.
  cb_ptr cb(nl_cb_clone(nl_socket_get_cb(sock.get())));
  if (!cb) {
    return ENOMEM;
  }
  transaction_state state;
  nl_cb_err(cb.get(), NL_CB_CUSTOM, on_error, &state);
  nl_cb_set(cb.get(), NL_CB_ACK, NL_CB_CUSTOM, on_ack, &state);
  int rc = nl_send_auto(sock.get(), msg);
  if (rc < 0) {
    return errno_of(rc);
  }
  // One receive may end before the answer has come, hence the loop. A refusal by the kernel sets
  // done and can also make nl_recvmsgs return a negative code, so done is tested again and the
  // exact errno in state.error wins.
  while (!state.done) {
    rc = nl_recvmsgs(sock.get(), cb.get());
    if (rc < 0 && !state.done) {
      return errno_of(rc);
    }
  }
  return state.error;
}

// Builds the request for add_route and delete_route. *out is set only when every part fitted;
// otherwise the half-built message is freed here. A gateway or interface of 0 is left out of the
// message, while the metric is put in even when 0.
int route_message(int type, int flags, const route_change& route, bool for_delete, msg_ptr* out) {
  msg_ptr msg(nlmsg_alloc_simple(type, flags));
  if (!msg) {
    return ENOMEM;
  }
  rtmsg header{};
  header.rtm_family = AF_INET;
  header.rtm_dst_len = static_cast<unsigned char>(prefix_of_mask(route.mask));
  header.rtm_table = RT_TABLE_MAIN;
  header.rtm_protocol = route.protocol;
  if (for_delete) {
    // Unspecified scope and type match any route of that key; the protocol and the metric
    // narrow it to the one that was made.
    header.rtm_scope = RT_SCOPE_NOWHERE;
    header.rtm_type = RTN_UNSPEC;
  } else {
    // With a gateway the destination lies beyond the link; without one its hosts are reached
    // directly on it.
    header.rtm_scope = route.next_hop != 0 ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK;
    header.rtm_type = RTN_UNICAST;
    if (route.onlink && route.next_hop != 0) {
      header.rtm_flags |= RTNH_F_ONLINK;
    }
  }
  if (nlmsg_append(msg.get(), &header, sizeof(header), NLMSG_ALIGNTO) < 0) {
    return ENOMEM;
  }
  const uint32_t dest = route.dest & route.mask;
  if (nla_put(msg.get(), RTA_DST, 4, &dest) < 0) {
    return ENOMEM;
  }
  if (route.next_hop != 0 && nla_put(msg.get(), RTA_GATEWAY, 4, &route.next_hop) < 0) {
    return ENOMEM;
  }
  if (route.ifindex != 0 && nla_put_u32(msg.get(), RTA_OIF, route.ifindex) < 0) {
    return ENOMEM;
  }
  if (nla_put_u32(msg.get(), RTA_PRIORITY, route.metric) < 0) {
    return ENOMEM;
  }
  *out = std::move(msg);
  return 0;
}

// A next hop on a link without carrier is out of use, as a disconnected adapter's routes leave
// the table in use; it comes back with the carrier.
bool hop_in_use(unsigned int flags) { return (flags & (RTNH_F_LINKDOWN | RTNH_F_DEAD)) == 0; }

// The rows of one route of the kernel's dump: one per next hop in use, main table only.
void append_route_rows(const nlmsghdr* header, std::vector<route_row>* rows) {
  // The fixed part is read only after the message is known to be long enough for it.
  if (header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
  const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(header));
  if (rt->rtm_family != AF_INET || rt->rtm_type != RTN_UNICAST) return;
  // This header field is one byte wide. RTA_TABLE, when present, carries the full table number and
  // replaces it.
  uint32_t table = rt->rtm_table;
  route_row row{};
  row.mask = mask_of_prefix(rt->rtm_dst_len);
  row.protocol = rt->rtm_protocol;
  uint32_t gateway = 0;
  uint32_t oif = 0;
  const rtattr* multipath = nullptr;
  int length = static_cast<int>(RTM_PAYLOAD(header));
  // RTA_NEXT lowers length at each step and RTA_OK checks it, which keeps the walk inside the
  // message. An attribute of an unexpected size is passed over, leaving its field at 0.
  for (const rtattr* attr = RTM_RTA(rt); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
    const size_t size = RTA_PAYLOAD(attr);
    switch (attr->rta_type) {
      case RTA_TABLE:
        if (size >= 4) memcpy(&table, RTA_DATA(attr), 4);
        break;
      case RTA_DST:
        if (size == 4) memcpy(&row.dest, RTA_DATA(attr), 4);
        break;
      case RTA_PRIORITY:
        if (size >= 4) memcpy(&row.metric, RTA_DATA(attr), 4);
        break;
      case RTA_GATEWAY:
        if (size == 4) memcpy(&gateway, RTA_DATA(attr), 4);
        break;
      case RTA_OIF:
        if (size >= 4) memcpy(&oif, RTA_DATA(attr), 4);
        break;
      case RTA_MULTIPATH:
        // Only remembered here. Its hops are expanded after the loop, once the fields they share
        // have all been read.
        multipath = attr;
        break;
      default:
        break;
    }
  }
  // Tested after the loop because RTA_TABLE may have changed the value.
  if (table != RT_TABLE_MAIN) return;
  row.dest &= row.mask;
  if (multipath == nullptr) {
    if (!hop_in_use(rt->rtm_flags)) return;
    row.next_hop = gateway;
    row.ifindex = oif;
    rows->push_back(row);
    return;
  }
  int left = static_cast<int>(RTA_PAYLOAD(multipath));
  // Each hop's stated length is checked against the bytes left, so a malformed one ends the walk.
  // A route with two hops in use gives two rows with the same destination, mask, metric and
  // protocol.
  for (const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(multipath));
       left >= static_cast<int>(sizeof(rtnexthop)) && hop->rtnh_len >= sizeof(rtnexthop) && hop->rtnh_len <= left;
       left -= RTNH_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop)) {
    if (!hop_in_use(hop->rtnh_flags)) continue;
    // Starting from the shared row leaves next_hop at 0 for a hop without a gateway, instead of
    // carrying over the previous hop's.
    route_row one = row;
    one.ifindex = static_cast<uint32_t>(hop->rtnh_ifindex);
    int hop_length = static_cast<int>(hop->rtnh_len - sizeof(rtnexthop));
    for (const auto* attr = reinterpret_cast<const rtattr*>(RTNH_DATA(hop)); RTA_OK(attr, hop_length);
         attr = RTA_NEXT(attr, hop_length)) {
      if (attr->rta_type == RTA_GATEWAY && RTA_PAYLOAD(attr) == 4) memcpy(&one.next_hop, RTA_DATA(attr), 4);
    }
    rows->push_back(one);
  }
}

}  // namespace

// Read straight from the kernel's dump, asked for the main table only where the kernel filters
// dumps (strict checking): with a thousand routes in the tables, the objects of a cache cost the
// network watch milliseconds a look.
int read_routes(std::vector<route_row>* rows) {
  platform::UniqueFd sock(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!sock) return errno;
  const int on = 1;
  // An older kernel dumps every table: the rows are filtered here all the same.
  (void)setsockopt(sock.get(), SOL_NETLINK, NETLINK_GET_STRICT_CHK, &on, sizeof(on));
  // The members are 16, 12, 4 and 4 bytes, so they follow one another without padding, as the
  // kernel expects, and nlmsg_len comes to 36.
  struct {
    nlmsghdr header;
    rtmsg route;
    rtattr table_attr;
    uint32_t table;
  } request{};
  request.header.nlmsg_len = sizeof(request);
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = AF_INET;
  request.route.rtm_table = RT_TABLE_MAIN;
  request.table_attr.rta_type = RTA_TABLE;
  // The length counts the attribute's own header: 4 bytes of header and 4 of value make 8.
  request.table_attr.rta_len = RTA_LENGTH(sizeof(uint32_t));
  request.table = RT_TABLE_MAIN;
  // nl_pid stays 0, which addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(sock.get(), &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0)
    return errno;
  // Cleared only once the request is out. A failure while receiving leaves the rows read so far,
  // so the list counts only when 0 is returned.
  rows->clear();
  // A receive drops whatever part of a message does not fit, so the buffer has to hold a whole
  // piece of the dump.
  std::vector<uint8_t> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = recv(sock.get(), buffer.data(), buffer.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    int remaining = static_cast<int>(n);
    for (const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      // The only successful way out: a dump may span many receives and is complete only at this
      // marker.
      if (header->nlmsg_type == NLMSG_DONE) return 0;
      if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        // An error message that is too short, or that carries 0, becomes EIO, so a dump that broke
        // off is not taken for a complete one.
        return header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error != 0 ? -error->error : EIO;
      }
      if (header->nlmsg_type == RTM_NEWROUTE) append_route_rows(header, rows);
    }
  }
}

// Takes a snapshot of the links and one of the addresses, then attaches each IPv4 address to its
// link by index. The caller's list is not touched until both snapshots are in hand, so an error
// leaves it as it was.
int read_links(std::vector<link_info>* links) {
  socket_ptr sock;
  if (int rc = open_socket(&sock)) {
    return rc;
  }
  nl_cache* raw_links = nullptr;
  int rc = rtnl_link_alloc_cache(sock.get(), AF_UNSPEC, &raw_links);
  if (rc < 0) {
    return errno_of(rc);
  }
  cache_ptr link_cache(raw_links);
  nl_cache* raw_addrs = nullptr;
  rc = rtnl_addr_alloc_cache(sock.get(), &raw_addrs);
  if (rc < 0) {
    return errno_of(rc);
  }
  cache_ptr addr_cache(raw_addrs);

  links->clear();
  for (nl_object* obj = nl_cache_get_first(link_cache.get()); obj != nullptr; obj = nl_cache_get_next(obj)) {
    auto* link = reinterpret_cast<rtnl_link*>(obj);
    link_info info;
    info.ifindex = static_cast<uint32_t>(rtnl_link_get_ifindex(link));
    const char* name = rtnl_link_get_name(link);
    // A std::string must not be built from a null pointer, so a link without a name gets an empty
    // one.
    info.name = name != nullptr ? name : "";
    info.arp_type = rtnl_link_get_arptype(link);
    info.loopback = (rtnl_link_get_flags(link) & IFF_LOOPBACK) != 0;
    info.own_adapter = is_program_adapter(link);
    // A link without a hardware address keeps an empty hw_address.
    if (nl_addr* hw = rtnl_link_get_addr(link)) {
      const auto* bytes = static_cast<const uint8_t*>(nl_addr_get_binary_addr(hw));
      info.hw_address.assign(bytes, bytes + nl_addr_get_len(hw));
    }
    links->push_back(std::move(info));
  }
  std::sort(links->begin(), links->end(), [](const link_info& a, const link_info& b) { return a.ifindex < b.ifindex; });

  for (nl_object* obj = nl_cache_get_first(addr_cache.get()); obj != nullptr; obj = nl_cache_get_next(obj)) {
    auto* addr = reinterpret_cast<rtnl_addr*>(obj);
    if (rtnl_addr_get_family(addr) != AF_INET) {
      continue;
    }
    const uint32_t ifindex = static_cast<uint32_t>(rtnl_addr_get_ifindex(addr));
    auto owner = std::find_if(links->begin(), links->end(), [&](const link_info& l) { return l.ifindex == ifindex; });
    // The snapshots are taken one after the other, so an address can belong to a link that
    // appeared in between. It is dropped.
    if (owner == links->end()) {
      continue;
    }
    link_address entry{};
    entry.local = ipv4_of(rtnl_addr_get_local(addr));
    entry.mask = mask_of_prefix(rtnl_addr_get_prefixlen(addr));
    entry.permanent = (rtnl_addr_get_flags(addr) & IFA_F_PERMANENT) != 0;
    entry.secondary = (rtnl_addr_get_flags(addr) & IFA_F_SECONDARY) != 0;
    owner->addresses.push_back(entry);
  }
  // Primary addresses come first, as the adapter's first address is its main one.
  for (link_info& link : *links) {
    // The sort is stable, so addresses of the same kind keep their order: primary A, secondary B,
    // primary C becomes A, C, B.
    std::stable_sort(link.addresses.begin(), link.addresses.end(),
                     [](const link_address& a, const link_address& b) { return !a.secondary && b.secondary; });
  }
  return 0;
}

// NLM_F_CREATE with NLM_F_EXCL makes the kernel refuse with EEXIST when the route is already
// there, rather than replace it.
int add_route(const route_change& route) {
  msg_ptr msg;
  if (int rc = route_message(RTM_NEWROUTE, NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL, route, false, &msg)) {
    return rc;
  }
  return transact(msg.get());
}

// Without create flags the message only names the route to remove; the kernel answers ESRCH when
// none matches.
int delete_route(const route_change& route) {
  msg_ptr msg;
  if (int rc = route_message(RTM_DELROUTE, NLM_F_REQUEST | NLM_F_ACK, route, true, &msg)) {
    return rc;
  }
  return transact(msg.get());
}

// Deletes the interface's IPv4 neighbour entries one at a time. The cache is a snapshot, so
// deleting in the kernel does not disturb the walk. A failure part way leaves the earlier entries
// deleted.
int flush_neighbours(uint32_t ifindex) {
  socket_ptr sock;
  if (int rc = open_socket(&sock)) {
    return rc;
  }
  nl_cache* raw = nullptr;
  int rc = rtnl_neigh_alloc_cache(sock.get(), &raw);
  if (rc < 0) {
    return errno_of(rc);
  }
  cache_ptr cache(raw);
  for (nl_object* obj = nl_cache_get_first(cache.get()); obj != nullptr; obj = nl_cache_get_next(obj)) {
    auto* neigh = reinterpret_cast<rtnl_neigh*>(obj);
    if (rtnl_neigh_get_family(neigh) != AF_INET || static_cast<uint32_t>(rtnl_neigh_get_ifindex(neigh)) != ifindex) {
      continue;
    }
    // These entries were not learnt by address resolution and would not come back by themselves,
    // so they stay.
    if (rtnl_neigh_get_state(neigh) & (NUD_PERMANENT | NUD_NOARP)) {
      continue;
    }
    rc = rtnl_neigh_delete(sock.get(), neigh, 0);
    // An entry that vanished meanwhile is as good as deleted.
    if (rc < 0 && errno_of(rc) != ESRCH) {
      return errno_of(rc);
    }
  }
  return 0;
}

namespace {

// The error starts as ENETUNREACH, so a query that brings no route message reads as no route.
struct best_route_answer {
  route_row row{};
  int error = ENETUNREACH;
};

// The kernel's answer to a route query asked with RTM_F_FIB_MATCH: the matching entry itself.
int on_best_route(nl_msg* msg, void* arg) {
  auto* answer = static_cast<best_route_answer*>(arg);
  nlmsghdr* header = nlmsg_hdr(msg);
  if (header->nlmsg_type != RTM_NEWROUTE) return NL_SKIP;
  auto* rt = static_cast<rtmsg*>(nlmsg_data(header));
  nlattr* attrs[RTA_MAX + 1] = {};
  if (nlmsg_parse(header, sizeof(rtmsg), attrs, RTA_MAX, nullptr) < 0) {
    answer->error = EIO;
    return NL_STOP;
  }
  if (rt->rtm_type != RTN_UNICAST) {
    answer->error = ESRCH;
    return NL_STOP;
  }
  // A next hop on a link without carrier is out of use, as in read_routes: nothing leaves by it.
  if ((rt->rtm_flags & (RTNH_F_LINKDOWN | RTNH_F_DEAD)) != 0) {
    answer->error = ENETUNREACH;
    return NL_STOP;
  }
  route_row& row = answer->row;
  row.mask = mask_of_prefix(rt->rtm_dst_len);
  // A default route carries no RTA_DST, so dest stays 0 along with its mask.
  if (attrs[RTA_DST] != nullptr && nla_len(attrs[RTA_DST]) == 4) row.dest = nla_get_u32(attrs[RTA_DST]) & row.mask;
  if (attrs[RTA_PRIORITY] != nullptr) row.metric = nla_get_u32(attrs[RTA_PRIORITY]);
  row.protocol = rt->rtm_protocol;
  if (attrs[RTA_GATEWAY] != nullptr && nla_len(attrs[RTA_GATEWAY]) == 4) row.next_hop = nla_get_u32(attrs[RTA_GATEWAY]);
  if (attrs[RTA_OIF] != nullptr) row.ifindex = nla_get_u32(attrs[RTA_OIF]);
  if (attrs[RTA_MULTIPATH] != nullptr && nla_len(attrs[RTA_MULTIPATH]) >= static_cast<int>(sizeof(rtnexthop))) {
    // A route of several next hops: the first stands for it.
    auto* hop = static_cast<rtnexthop*>(nla_data(attrs[RTA_MULTIPATH]));
    // The hop's interface replaces the one read above, and its gateway does so only when it is an
    // IPv4 address.
    row.ifindex = static_cast<uint32_t>(hop->rtnh_ifindex);
    nlattr* hop_attrs[RTA_MAX + 1] = {};
    if (hop->rtnh_len > sizeof(rtnexthop) &&
        nla_parse(hop_attrs, RTA_MAX, reinterpret_cast<nlattr*>(RTNH_DATA(hop)),
                  static_cast<int>(hop->rtnh_len - sizeof(rtnexthop)), nullptr) == 0 &&
        hop_attrs[RTA_GATEWAY] != nullptr && nla_len(hop_attrs[RTA_GATEWAY]) == 4)
      row.next_hop = nla_get_u32(hop_attrs[RTA_GATEWAY]);
  }
  // Set last, so best_route copies the row only after it has been filled completely.
  answer->error = 0;
  return NL_STOP;
}

}  // namespace

// Sends one query and lets two callbacks share the answer: on_best_route takes the route, on_error
// the kernel's refusal. *row is written only on success.
int best_route(uint32_t dest, route_row* row) {
  msg_ptr msg(nlmsg_alloc_simple(RTM_GETROUTE, NLM_F_REQUEST));
  if (!msg) return ENOMEM;
  rtmsg header{};
  header.rtm_family = AF_INET;
  header.rtm_dst_len = 32;
  // Without this flag the kernel would describe the path to the single address, with prefix 32,
  // instead of the table entry that covers it, such as a /24.
  header.rtm_flags = RTM_F_FIB_MATCH;
  if (nlmsg_append(msg.get(), &header, sizeof(header), NLMSG_ALIGNTO) < 0 ||
      nla_put(msg.get(), RTA_DST, 4, &dest) < 0)
    return ENOMEM;
  socket_ptr sock;
  if (int rc = open_socket(&sock)) return rc;
  cb_ptr cb(nl_cb_clone(nl_socket_get_cb(sock.get())));
  if (!cb) return ENOMEM;
  best_route_answer answer;
  transaction_state state;
  nl_cb_err(cb.get(), NL_CB_CUSTOM, on_error, &state);
  nl_cb_set(cb.get(), NL_CB_VALID, NL_CB_CUSTOM, on_best_route, &answer);
  int rc = nl_send_auto(sock.get(), msg.get());
  if (rc < 0) return errno_of(rc);
  rc = nl_recvmsgs(sock.get(), cb.get());
  // The kernel's errno is looked at before libnl's code: errno_of has no case that gives
  // ENETUNREACH, so going by rc would lose it.
  if (state.done && state.error != 0) return state.error;
  if (rc < 0) return errno_of(rc);
  if (answer.error == 0) *row = answer.row;
  return answer.error;
}

// Index 0 names no interface, and one above INT32_MAX would turn negative in the cast below. False
// also covers a query that failed, and *arp_type is then left untouched.
bool link_exists(uint32_t ifindex, unsigned int* arp_type) {
  if (ifindex == 0 || ifindex > static_cast<uint32_t>(INT32_MAX)) {
    return false;
  }
  socket_ptr sock;
  if (open_socket(&sock) != 0) {
    return false;
  }
  rtnl_link* link = nullptr;
  if (rtnl_link_get_kernel(sock.get(), static_cast<int>(ifindex), nullptr, &link) < 0 || link == nullptr) {
    return false;
  }
  if (arp_type != nullptr) {
    *arp_type = rtnl_link_get_arptype(link);
  }
  // The lookup handed over a reference, which must be dropped after the last use of link.
  rtnl_link_put(link);
  return true;
}

}  // namespace iphlpapi_linux
