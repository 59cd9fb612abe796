#include "change_notify_linux.h"

#include <errno.h>
#include <linux/fib_rules.h>
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace iphlpapi_linux {
namespace {

constexpr size_t BUFFER_SIZE = 64 * 1024;

uint32_t groups_of(change_kind kind, int family) {
  const bool v4 = family == 0 || family == AF_INET;
  const bool v6 = family == 0 || family == AF_INET6;
  switch (kind) {
    case change_kind::route:
      return (v4 ? RTMGRP_IPV4_ROUTE | RTMGRP_IPV4_RULE : 0) | (v6 ? RTMGRP_IPV6_ROUTE : 0) | RTMGRP_LINK;
    case change_kind::link: return RTMGRP_LINK;
    case change_kind::address: return (v4 ? RTMGRP_IPV4_IFADDR : 0) | (v6 ? RTMGRP_IPV6_IFADDR : 0);
  }
  return 0;
}

void copy_address(const rtattr* attr, uint8_t* out) {
  const size_t length = std::min<size_t>(RTA_PAYLOAD(attr), 16);
  memcpy(out, RTA_DATA(attr), length);
}

// Routes that can be chosen for a packet: those that send it, drop it, or hand the lookup on to
// the next rule. Local, broadcast and multicast routes follow the addresses, told of apart.
bool chooses_routes(unsigned char type) {
  switch (type) {
    case RTN_UNICAST:
    case RTN_BLACKHOLE:
    case RTN_UNREACHABLE:
    case RTN_PROHIBIT:
    case RTN_THROW:
      return true;
    default:
      return false;
  }
}

uint32_t u32_of(const rtattr* attr) {
  uint32_t value = 0;
  if (RTA_PAYLOAD(attr) >= sizeof(value)) memcpy(&value, RTA_DATA(attr), sizeof(value));
  return value;
}

// Asks for every link, so that a route listener knows each one's carrier before it changes.
int request_links(int socket) {
  struct {
    nlmsghdr header;
    ifinfomsg link;
  } request{};
  request.header.nlmsg_len = sizeof(request);
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.link.ifi_family = AF_UNSPEC;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  return sendto(socket, &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0
             ? errno
             : 0;
}

}  // namespace

int change_listener::open(change_kind kind, int family) {
  kind_ = kind;
  family_ = family;
  socket_.reset(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (!socket_) return errno;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = groups_of(kind, family);
  if (bind(socket_.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return errno;
  // IPv6 rules have no group among the first 32, so no bit of nl_groups.
  const int v6_rules = RTNLGRP_IPV6_RULE;
  if (kind == change_kind::route && (family == 0 || family == AF_INET6) &&
      setsockopt(socket_.get(), SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &v6_rules, sizeof(v6_rules)) != 0)
    return errno;
  wake_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_) return errno;
  buffer_.resize(BUFFER_SIZE);
  if (kind == change_kind::route) return request_links(socket_.get());
  return 0;
}

void change_listener::wake() {
  const uint64_t one = 1;
  // A full counter still wakes the reader: the write can only fail when it is already set.
  if (write(wake_.get(), &one, sizeof(one)) < 0) return;
}

bool change_listener::rest(std::chrono::milliseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd = {wake_.get(), POLLIN, 0};
    const int n = poll(&fd, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    // A wake-up that cannot be waited for cuts the rest short rather than stretching it.
    if (n < 0 && errno != EINTR) return false;
  }
}

change_listener::wait_result change_listener::next(std::vector<net_change>* changes) {
  for (;;) {
    pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {socket_.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return wait_result::failed;
    }
    if (fds[0].revents != 0) return wait_result::woken;
    if (fds[1].revents == 0) continue;
    const ssize_t n = recv(socket_.get(), buffer_.data(), buffer_.size(), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno == ENOBUFS ? wait_result::overflow : wait_result::failed;
    }
    const size_t before = changes->size();
    int remaining = static_cast<int>(n);
    for (const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(buffer_.data()); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      parse(header, changes);
    }
    if (changes->size() > before) return wait_result::changes;
  }
}

void change_listener::parse(const void* message, std::vector<net_change>* changes) {
  const auto* header = static_cast<const nlmsghdr*>(message);
  net_change change;
  switch (header->nlmsg_type) {
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
      if (kind_ != change_kind::route) return;
      const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
      if (family_ != 0 && route->rtm_family != family_) return;
      if (!chooses_routes(route->rtm_type)) return;
      uint32_t table = route->rtm_table;
      change.removed = header->nlmsg_type == RTM_DELROUTE;
      change.family = route->rtm_family;
      change.prefix_length = route->rtm_dst_len;
      change.protocol = route->rtm_protocol;
      int length = static_cast<int>(RTM_PAYLOAD(header));
      for (const rtattr* attr = RTM_RTA(route); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
        switch (attr->rta_type) {
          case RTA_DST: copy_address(attr, change.address); break;
          case RTA_GATEWAY: copy_address(attr, change.next_hop); break;
          case RTA_OIF: change.ifindex = u32_of(attr); break;
          case RTA_PRIORITY: change.metric = u32_of(attr); break;
          case RTA_TABLE: table = u32_of(attr); break;
          default: break;
        }
      }
      // The forwarding table's rows are the unicast routes of the main table; a route of
      // another table, or one that drops or hands the lookup on, is no row of it, yet the
      // rules may make the system choose it.
      change.choice = table != RT_TABLE_MAIN || route->rtm_type != RTN_UNICAST;
      break;
    }
    case RTM_NEWRULE:
    case RTM_DELRULE: {
      if (kind_ != change_kind::route) return;
      const auto* rule = static_cast<const fib_rule_hdr*>(NLMSG_DATA(header));
      if (family_ != 0 && rule->family != family_) return;
      change.removed = header->nlmsg_type == RTM_DELRULE;
      change.family = rule->family;
      change.choice = true;
      break;
    }
    case RTM_NEWLINK:
    case RTM_DELLINK: {
      if (kind_ == change_kind::route) {
        if (!carrier_changed(message)) return;
        change.carrier = true;
        change.family = family_;
        change.ifindex = static_cast<uint32_t>(static_cast<const ifinfomsg*>(NLMSG_DATA(header))->ifi_index);
        break;
      }
      if (kind_ != change_kind::link) return;
      const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
      change.removed = header->nlmsg_type == RTM_DELLINK;
      change.family = family_;
      change.ifindex = static_cast<uint32_t>(link->ifi_index);
      change.connected = !change.removed && (link->ifi_flags & IFF_UP) != 0 && (link->ifi_flags & IFF_RUNNING) != 0;
      int length = static_cast<int>(IFLA_PAYLOAD(header));
      for (const rtattr* attr = IFLA_RTA(link); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
        if (attr->rta_type == IFLA_MTU) change.mtu = u32_of(attr);
      }
      // The system announces a new link with every one of its flags marked as changed.
      change.added = !change.removed && link->ifi_change == 0xFFFFFFFFu;
      break;
    }
    case RTM_NEWADDR:
    case RTM_DELADDR: {
      if (kind_ != change_kind::address) return;
      const auto* address = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
      if (family_ != 0 && address->ifa_family != family_) return;
      change.removed = header->nlmsg_type == RTM_DELADDR;
      change.family = address->ifa_family;
      change.ifindex = address->ifa_index;
      change.prefix_length = address->ifa_prefixlen;
      bool local = false;
      int length = static_cast<int>(IFA_PAYLOAD(header));
      for (const rtattr* attr = IFA_RTA(address); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
        if (attr->rta_type == IFA_LOCAL) {
          copy_address(attr, change.address);
          local = true;
        } else if (attr->rta_type == IFA_ADDRESS && !local) {
          // IPv6 and most IPv4 addresses have no local part of their own.
          copy_address(attr, change.address);
        } else if (attr->rta_type == IFA_CACHEINFO && RTA_PAYLOAD(attr) >= sizeof(ifa_cacheinfo)) {
          ifa_cacheinfo info;
          memcpy(&info, RTA_DATA(attr), sizeof(info));
          change.valid_lifetime = info.ifa_valid;
          change.preferred_lifetime = info.ifa_prefered;
        }
      }
      break;
    }
    default:
      return;
  }
  changes->push_back(change);
}

// The system tells of a carrier's change without marking it among the flags changed: the last
// state seen of each link is the reference.
bool change_listener::carrier_changed(const void* message) {
  const auto* header = static_cast<const nlmsghdr*>(message);
  const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
  if (header->nlmsg_type == RTM_DELLINK) {
    // Its routes go with it, each told of by itself.
    carrier_.erase(link->ifi_index);
    return false;
  }
  const bool carrier = (link->ifi_flags & IFF_UP) != 0 && (link->ifi_flags & IFF_LOWER_UP) != 0;
  const auto [seen, first] = carrier_.try_emplace(link->ifi_index, carrier);
  if (first || seen->second == carrier) return false;
  seen->second = carrier;
  return true;
}

}  // namespace iphlpapi_linux
