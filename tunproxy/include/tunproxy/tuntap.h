// The device record of one connection's virtual adapter.
#pragma once

#include <windef.h>

#include <cstdint>

#include "tunproxy/dev_type.h"
#include "tunproxy/overlapped_io.h"
#include "tunproxy/tuntap_options.h"

constexpr int TOPOLOGY_POINT_TO_POINT = 1;  // a pair inside a 255.255.255.252 subnet
constexpr int TOPOLOGY_SUBNET = 3;

// Members in the order of the record.
struct tuntap_t {
  int type;
  int topology;
  bool did_ifconfig_setup;
  bool did_ifconfig_ipv6_setup;
  bool ifconfig_applied;
  bool ipv6;
  tuntap_options options;
  char* actual_name;
  uint32_t local_addr;  // host order
  uint32_t remote_or_netmask;
  uint32_t broadcast_addr;
  uint8_t ipv6_local[16];
  uint8_t ipv6_remote[16];
  int ipv6_netbits;
  HANDLE device_handle;  // 0 before the open, INVALID_HANDLE_VALUE when every open failed
  overlapped_io reads;
  overlapped_io writes;
  HANDLE events[2];  // the read record's event, then the write record's
  bool ipapi_added;
  uint32_t ipapi_context;
  uint32_t ipapi_instance;
  uint32_t adapter_netmask;
  uint32_t adapter_index;  // ADAPTER_INDEX_UNKNOWN until found
  int driver_mtu;
  int error_code;  // 0, or one of the TUNTAP_ERROR_ codes
};

// Why open_tun could not give the application an adapter.
constexpr int TUNTAP_ERROR_NO_ADAPTER = 16;
constexpr int TUNTAP_ERROR_ALL_IN_USE = 17;
constexpr int TUNTAP_ERROR_DRIVER_TOO_OLD = 18;
