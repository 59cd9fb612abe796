// Installs one of the program's TAP adapters in the test's network namespace, as the
// installer does: a persistent TUN device with the adapter mark. A device made otherwise
// (plain `ip tuntap add`) is the user's and none of the program's; its state is read back to
// show that nothing changed it. Test thread only.
#pragma once

#include <string>

#include "adapter_mark.h"
#include "netns_scope.h"

namespace netns {

inline void add_adapter(const std::string& name) {
  must("ip tuntap add dev " + name + " mode tun && ip link set dev " + name + " alias " + adapter_mark(name.c_str()));
}

// Everything of a TUN device that opening it as an adapter would change: its flags (vnet_hdr
// among them), link, addresses, routes and IPv4 settings. Netlink and /proc answer for this
// thread's namespace; /sys would show the one it was mounted in.
inline std::string tun_device_state(const std::string& name) {
  return run("ip -d link show dev " + name + "; ip addr show dev " + name +
             "; ip route show table all dev " + name + "; grep -r . /proc/sys/net/ipv4/conf/" + name + "/");
}

}  // namespace netns
