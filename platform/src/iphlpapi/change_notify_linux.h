// Linux side of the IP helper's change notifications: a routing socket subscribed to route,
// link or address changes, and the changes it reports in plain records. Route listeners also
// hear of policy rules and of the routes of every table, since either can change the route
// the system chooses. A listener is read by
// one thread; wake() may come from any other.
#ifndef HARLUNE_CHANGE_NOTIFY_LINUX_H
#define HARLUNE_CHANGE_NOTIFY_LINUX_H

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/unique_fd.h"

namespace iphlpapi_linux {

enum class change_kind { route, link, address };

// One change. Families are the Linux numbers (AF_INET 2, AF_INET6 10), addresses in network
// byte order (the first 4 bytes for IPv4).
struct net_change {
  bool removed = false;
  bool added = false;  // links: a link that has just been made
  int family = 0;
  uint32_t ifindex = 0;
  uint8_t address[16] = {};  // route: destination; address: the local address
  uint8_t prefix_length = 0;
  uint8_t next_hop[16] = {};  // routes
  uint32_t metric = 0;        // routes
  uint8_t protocol = 0;       // routes: RTPROT_*
  bool connected = false;     // links: up with carrier
  uint32_t mtu = 0;           // links
  // Routes: not a route but a link whose carrier came or went (ifindex), taking the routes
  // through it out of the table in use or bringing them back.
  bool carrier = false;
  // Routes: not a row of the forwarding table but a change of what the system would choose: a
  // policy rule, or a route of another table (or one that drops or hands on) that a rule may
  // consult.
  bool choice = false;
  uint32_t valid_lifetime = 0xFFFFFFFFu;      // addresses, seconds
  uint32_t preferred_lifetime = 0xFFFFFFFFu;  // addresses, seconds
};

class change_listener {
 public:
  change_listener() = default;
  change_listener(const change_listener&) = delete;
  change_listener& operator=(const change_listener&) = delete;
  ~change_listener() = default;

  // Subscribes to changes of that kind for the family (0: IPv4 and IPv6); 0 or an errno value.
  // Changes made after it returns are reported, in the namespace of the calling thread.
  // Routes also hear of links that lose or regain their carrier: routes through a link
  // without carrier are out of use, as an adapter's are while its media is disconnected.
  int open(change_kind kind, int family);

  enum class wait_result { changes, overflow, woken, failed };
  // Waits for the next changes (appended to *changes) or for wake(). overflow: the system
  // dropped changes it could not queue; the caller must assume anything changed. failed:
  // errno holds why.
  wait_result next(std::vector<net_change>* changes);
  // Waits up to `pause` for wake(); true when woken. A reader that failed rests here, so that
  // a cancel never waits out the pause.
  bool rest(std::chrono::milliseconds pause);
  // Makes a waiting next() or rest() return woken, and every later one.
  void wake();

 private:
  void parse(const void* message, std::vector<net_change>* changes);
  // Whether a link's message changes its carrier from what was last seen of it; the first
  // sight of a link (the listing asked for at open, or a new link) only records it.
  bool carrier_changed(const void* message);

  change_kind kind_ = change_kind::route;
  int family_ = 0;
  platform::UniqueFd socket_;
  platform::UniqueFd wake_;
  std::vector<uint8_t> buffer_;
  std::map<int, bool> carrier_;  // routes: each link's carrier as last seen
};

}  // namespace iphlpapi_linux

#endif
