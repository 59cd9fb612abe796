// Installs one of the program's TAP adapters in the test's network namespace, as the
// installer does: a persistent TUN device with the adapter mark. A device made otherwise
// (plain `ip tuntap add`) is the user's and none of the program's. Test thread only.
#pragma once

#include <string>

#include "adapter_mark.h"
#include "netns_scope.h"

namespace netns {

inline void add_adapter(const std::string& name) {
  must("ip tuntap add dev " + name + " mode tun && ip link set dev " + name + " alias " + adapter_mark(name.c_str()));
}

}  // namespace netns
