// The local address a socket's datagrams to a destination would leave from, asked of the kernel
// as `ip route get` asks it: with the socket's mark and the interface it keeps to. Windows
// answers this with an address of the interface the route leaves by (a strong host), and fails
// where no route leads there; Linux's lookup is looser in two ways that are turned back here:
// a socket kept to an interface without a route through it is "assumed on link" (no table),
// and the source it then picks may be any interface's, the tunnel's included.
#include "native.h"

#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include <platform/unique_fd.h>

namespace platform {
namespace native {

namespace {

constexpr size_t kReplyBytes = 16384;

struct RouteRequest {
  nlmsghdr header;
  rtmsg route;
  char attributes[64];
};

void addAttribute(RouteRequest& request, unsigned short type, const void* data, size_t length) {
  rtattr* attribute =
      reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
  attribute->rta_type = type;
  attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
  memcpy(RTA_DATA(attribute), data, length);
  request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

// Sends the request and reads the replies to it into `reply`; its length, or -errno (a netlink
// error message becomes its errno).
long ask(int link, const void* request, size_t length, char* reply, size_t capacity) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(link, request, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) return -errno;
  for (;;) {
    const long n = ::recv(link, reply, capacity, 0);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -errno : n;
  }
}

struct Route {
  int outInterface = 0;
  unsigned char type = 0;
  unsigned table = 0;
  unsigned char source[16] = {};
  bool hasSource = false;
};

int readRoute(const char* reply, long length, unsigned addressLength, Route& route) {
  const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(reply);
  if (!NLMSG_OK(header, static_cast<unsigned>(length))) return -EIO;
  if (header->nlmsg_type == NLMSG_ERROR) {
    const nlmsgerr* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
    return error->error < 0 ? error->error : -EIO;
  }
  if (header->nlmsg_type != RTM_NEWROUTE) return -EIO;
  const rtmsg* message = static_cast<const rtmsg*>(NLMSG_DATA(header));
  route.type = message->rtm_type;
  route.table = message->rtm_table;
  int left = static_cast<int>(RTM_PAYLOAD(header));
  for (const rtattr* a = RTM_RTA(message); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
    if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int)) memcpy(&route.outInterface, RTA_DATA(a), sizeof(int));
    if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) >= sizeof(unsigned))
      memcpy(&route.table, RTA_DATA(a), sizeof(unsigned));
    if (a->rta_type == RTA_PREFSRC && RTA_PAYLOAD(a) == addressLength) {
      memcpy(route.source, RTA_DATA(a), addressLength);
      route.hasSource = true;
    }
  }
  return 0;
}

// Whether `address` is one of the interface's own; -errno when the list cannot be read.
int interfaceHolds(int link, int family, int ifIndex, const unsigned char* address, unsigned addressLength) {
  struct {
    nlmsghdr header;
    ifaddrmsg address;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETADDR;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 2;
  request.address.ifa_family = static_cast<unsigned char>(family);
  std::unique_ptr<char[]> reply(new char[kReplyBytes]);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(link, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return -errno;
  bool held = false;
  for (;;) {
    const long n = ::recv(link, reply.get(), kReplyBytes, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    unsigned left = static_cast<unsigned>(n);
    for (const nlmsghdr* h = reinterpret_cast<const nlmsghdr*>(reply.get()); NLMSG_OK(h, left);
         h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE) return held ? 1 : 0;
      if (h->nlmsg_type == NLMSG_ERROR) {
        const nlmsgerr* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
        return error->error < 0 ? error->error : -EIO;
      }
      if (h->nlmsg_type != RTM_NEWADDR) continue;
      const ifaddrmsg* entry = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
      if (static_cast<int>(entry->ifa_index) != ifIndex || entry->ifa_family != family) continue;
      int attributesLeft = static_cast<int>(IFA_PAYLOAD(h));
      for (const rtattr* a = IFA_RTA(entry); RTA_OK(a, attributesLeft); a = RTA_NEXT(a, attributesLeft)) {
        // IFA_LOCAL is the interface's own end of a point-to-point address; IFA_ADDRESS its peer there.
        const bool own = a->rta_type == IFA_LOCAL || (a->rta_type == IFA_ADDRESS && family == AF_INET6);
        if (own && RTA_PAYLOAD(a) == addressLength && memcmp(RTA_DATA(a), address, addressLength) == 0) held = true;
      }
    }
  }
}

}  // namespace

int routeSource(int fd, const void* destination, unsigned destinationLength, void* source, unsigned* sourceLength) {
  sockaddr_storage to{};
  memcpy(&to, destination, destinationLength < sizeof to ? destinationLength : sizeof to);
  const bool v4 = to.ss_family == AF_INET && destinationLength >= sizeof(sockaddr_in);
  const bool v6 = to.ss_family == AF_INET6 && destinationLength >= sizeof(sockaddr_in6);
  if (!v4 && !v6) return -EAFNOSUPPORT;
  const unsigned addressLength = v4 ? 4 : 16;
  const void* address = v4 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in&>(to).sin_addr)
                           : static_cast<const void*>(&reinterpret_cast<sockaddr_in6&>(to).sin6_addr);
  if (*sourceLength < (v4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6))) return -EFAULT;

  uint32_t mark = 0;
  socklen_t markLength = sizeof mark;
  if (::getsockopt(fd, SOL_SOCKET, SO_MARK, &mark, &markLength) != 0) mark = 0;
  unsigned keptTo = 0;
  if (getUnicastInterface(fd, v6, &keptTo) < 0) keptTo = 0;

  RouteRequest request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = static_cast<unsigned char>(to.ss_family);
  request.route.rtm_dst_len = static_cast<unsigned char>(addressLength * 8);
  // The table the route came from, so that a lookup the kernel answered from no table shows.
  request.route.rtm_flags = RTM_F_LOOKUP_TABLE;
  addAttribute(request, RTA_DST, address, addressLength);
  if (mark != 0) addAttribute(request, RTA_MARK, &mark, sizeof mark);
  if (keptTo != 0) {
    const int oif = static_cast<int>(keptTo);
    addAttribute(request, RTA_OIF, &oif, sizeof oif);
  }

  UniqueFd link(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (link.get() < 0) return -errno;
  std::unique_ptr<char[]> reply(new char[kReplyBytes]);
  const long n = ask(link.get(), &request, request.header.nlmsg_len, reply.get(), kReplyBytes);
  if (n < 0) return n == -EHOSTUNREACH || n == -ENETUNREACH || n == -EINVAL ? -ENETUNREACH : static_cast<int>(n);
  Route route;
  const int rc = readRoute(reply.get(), n, addressLength, route);
  if (rc < 0) return rc == -EHOSTUNREACH || rc == -ENETUNREACH || rc == -EINVAL ? -ENETUNREACH : rc;
  // No table: no route leads there through the interface the socket keeps to.
  if (route.table == 0 || (route.type != RTN_UNICAST && route.type != RTN_LOCAL)) return -ENETUNREACH;
  if (!route.hasSource) return -EADDRNOTAVAIL;
  // A destination of this computer's is reached from any of its addresses; elsewhere the source
  // is the leaving interface's own, or there is none.
  if (route.type != RTN_LOCAL) {
    const int held = interfaceHolds(link.get(), to.ss_family, route.outInterface, route.source, addressLength);
    if (held < 0) return held;
    if (held == 0) return -EADDRNOTAVAIL;
  }
  if (v4) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    memcpy(&local.sin_addr, route.source, 4);
    memcpy(source, &local, sizeof local);
    *sourceLength = sizeof local;
  } else {
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    memcpy(&local.sin6_addr, route.source, 16);
    // A link-local source is only one on the interface it belongs to.
    if (IN6_IS_ADDR_LINKLOCAL(&local.sin6_addr)) local.sin6_scope_id = static_cast<uint32_t>(route.outInterface);
    memcpy(source, &local, sizeof local);
    *sourceLength = sizeof local;
  }
  return 0;
}

}  // namespace native
}  // namespace platform
