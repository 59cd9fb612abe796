// Route and default-gateway records of the engine.
#pragma once

#include <cstdint>

// Interface index of an adapter that is not (yet) known.
constexpr uint32_t ADAPTER_INDEX_UNKNOWN = 0xFFFFFFFF;

// route_entry_v4::flags
constexpr uint32_t RT_DEFINED = 1;
constexpr uint32_t RT_METRIC_DEFINED = 4;

// A route to add; IPv4 values in host order.
struct route_entry_v4 {
  uint32_t flags;
  const void* option;
  uint32_t network;
  uint32_t netmask;
  uint32_t gateway;
  int metric;  // used only with RT_METRIC_DEFINED
};

struct route_entry_v6 {
  bool defined;
  uint8_t network[16];
  int netbits;
  uint8_t gateway[16];
  bool metric_defined;
  int metric;
};

// route_gateway_info::flags
constexpr uint32_t RGI_ADDR_DEFINED = 1;
constexpr uint32_t RGI_NETMASK_DEFINED = 2;
constexpr uint32_t RGI_HWADDR_DEFINED = 4;
constexpr uint32_t RGI_IFACE_DEFINED = 8;

constexpr int RGI_EXTRA_ADDRS = 8;

// The default gateway as found before the tunnel exists; IPv4 in host order.
struct route_gateway_info {
  uint32_t flags;
  uint32_t adapter_index;
  uint8_t hw_address[6];
  uint8_t hw_address_tail[2];  // copied with the hardware address
  uint32_t gateway_addr;
  uint32_t gateway_netmask;
  int extra_count;
  struct {
    uint32_t addr;
    uint32_t netmask;
  } extra_addrs[RGI_EXTRA_ADDRS];
};
