// The program's TAP adapters in the caller's network namespace: the TUN devices that carry
// the adapter mark (adapter_mark.h), each with a GUID derived from its interface name. Any
// other device is none of the program's and is never listed. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tap_inventory {

struct tun_adapter {
  uint32_t ifindex;
  std::string name;
  std::string guid;  // "{...}", as adapter_guid_text gives it
};

// Marked devices in TUN mode (IFF_TUN; TAP-mode devices carry Ethernet frames and are left
// out), sorted by interface index. Returns 0 or an errno value.
int list(std::vector<tun_adapter>* out);

// The adapter whose GUID equals guid (letter case aside).
bool find_by_guid(const char* guid, tun_adapter* out);

}  // namespace tap_inventory
