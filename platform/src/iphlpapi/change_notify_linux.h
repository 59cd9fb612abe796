// Linux side of the IP helper's change notifications: a routing socket subscribed to route,
// link or address changes, and the changes it reports in plain records. A listener is read by
// one thread; wake() may come from any other.
#ifndef HARLUNE_CHANGE_NOTIFY_LINUX_H
#define HARLUNE_CHANGE_NOTIFY_LINUX_H

#include <cstdint>
#include <vector>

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
  uint32_t valid_lifetime = 0xFFFFFFFFu;      // addresses, seconds
  uint32_t preferred_lifetime = 0xFFFFFFFFu;  // addresses, seconds
};

class change_listener {
 public:
  change_listener() = default;
  change_listener(const change_listener&) = delete;
  change_listener& operator=(const change_listener&) = delete;
  ~change_listener();

  // Subscribes to changes of that kind for the family (0: IPv4 and IPv6); 0 or an errno value.
  // Changes made after it returns are reported, in the namespace of the calling thread.
  int open(change_kind kind, int family);

  enum class wait_result { changes, overflow, woken, failed };
  // Waits for the next changes (appended to *changes) or for wake(). overflow: the system
  // dropped changes it could not queue; the caller must assume anything changed.
  wait_result next(std::vector<net_change>* changes);
  // Makes a waiting next() return woken, and every later one.
  void wake();

 private:
  void parse(const void* message, std::vector<net_change>* changes);

  change_kind kind_ = change_kind::route;
  int family_ = 0;
  int socket_ = -1;
  int wake_ = -1;
  std::vector<uint8_t> buffer_;
};

}  // namespace iphlpapi_linux

#endif
