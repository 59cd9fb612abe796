// Model: what no Linux mechanism stands behind in the TAP adapter's driver. The driver's
// version and information text are model values, a request can be made to fail, and what
// the driver was told is kept for tests to read back. Everything else of the adapter is the
// real TUN device.
#pragma once

#include <windef.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tap_model {

struct driver_version {
  uint32_t major;
  uint32_t minor;
  uint32_t debug;  // non-zero: a debug build of the driver
};

// 9.24, release build, unless a test says otherwise.
driver_version version();
void set_version(const driver_version& version);

// The driver refuses this control code with that Win32 error from now on (0: accepts again).
void reject_control(DWORD code, DWORD error);
DWORD rejection_of(DWORD code);

// Whether the device's offloads (large segments handed over with a virtio-net header) may be
// used; a test turns them off to take the path of a kernel or device without them.
bool offloads_allowed();
void allow_offloads(bool allowed);

// What the driver was last told for one adapter (by GUID), as the requests carried it:
// addresses in network order, the lease time in host order.
struct driver_state {
  bool point_to_point = false;
  uint32_t p2p_local = 0;
  uint32_t p2p_remote = 0;
  bool subnet = false;
  uint32_t subnet_local = 0;
  uint32_t subnet_network = 0;
  uint32_t subnet_netmask = 0;
  bool dhcp_masq = false;
  uint32_t dhcp_local = 0;
  uint32_t dhcp_netmask = 0;
  uint32_t dhcp_server = 0;
  uint32_t dhcp_lease = 0;
  std::vector<uint8_t> dhcp_options;
  bool media_connected = false;
};
void record_state(const std::string& guid, const driver_state& state);
bool recorded_state(const std::string& guid, driver_state* out);

// Back to the defaults; recorded states are forgotten.
void reset();

}  // namespace tap_model
