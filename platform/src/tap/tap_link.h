// What the adapter's driver does to its interface, over rtnetlink: link state, the
// address a DHCP lease hands out, the MTU. Functions return 0 or an errno value.
#pragma once

#include <cstdint>

struct nl_sock;

namespace tap_link {

int open_route_socket(nl_sock** out);
int errno_of(int nl_error);

// Sets the link up or down; *was_up (when given) receives the state before.
int set_link_up(uint32_t ifindex, bool up, bool* was_up);

int link_mtu(uint32_t ifindex, uint32_t* mtu);

// Routes through the interface stop being used while it has no carrier, as a system stops
// using an adapter whose media is disconnected.
int ignore_routes_while_link_down(uint32_t ifindex);

// An IPv4 address (network order) with a prefix length; a peer of 0 means none. A lifetime
// of 0 keeps the address without expiry. EEXIST when the address is already there.
struct lease_address {
  uint32_t local;
  uint32_t peer;
  int prefix_length;
  uint32_t lifetime_seconds;
};
// Addresses the adapter's lease puts on the interface carry the label `lease_label` names,
// so that the lease of a handle that ended without closing is known and removed later.
int add_address(uint32_t ifindex, const lease_address& address);
int delete_address(uint32_t ifindex, const lease_address& address);
// Removes every IPv4 address with the lease's label from the interface; *removed (when
// given) tells whether there was one.
int delete_lease_addresses(uint32_t ifindex, bool* removed);

}  // namespace tap_link
