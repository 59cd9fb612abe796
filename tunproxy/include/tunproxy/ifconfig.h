// The adapter's IPv4 address: the set-up after the open, the point-to-point pair check, the
// driver's DHCP server address and the DHCP option block, and the net-shell method.
#pragma once

#include <iphlpapi.h>

#include <cstdint>

#include "tunproxy/buffer.h"
#include "tunproxy/tuntap.h"

struct env_list;

void do_ifconfig(tuntap_t* tt, const char* actual_name, env_list* es);

// Local and remote in host order; true for a usable pair, else a fatal message and false.
bool check_point_to_point_pair(uint32_t local, uint32_t remote);

// The driver's DHCP server address (network order) for that subnet and offset.
uint32_t dhcp_masq_server_address(uint32_t local, uint32_t netmask, int offset);

// The largest option block the driver takes.
constexpr int DHCP_OPTIONS_BUFFER_SIZE = 256;

// Appends the option block; false when an option did not fit or was out of range.
bool build_dhcp_options_string(buffer* buf, const tuntap_options* o);

void write_dhcp_str(buffer* buf, int type, const char* str, bool* error);
void write_dhcp_u32_array(buffer* buf, int type, const uint32_t* data, unsigned int len, bool* error);

// netsh_ifconfig flags
constexpr unsigned int NETSH_READ_STATE = 1;   // read the adapter's current state first
constexpr unsigned int NETSH_SET_ADDRESS = 2;  // set address and netmask
constexpr unsigned int NETSH_SET_SERVERS = 4;  // set the DNS and WINS server lists

void netsh_ifconfig(const tuntap_options* to, const char* adapter_name, uint32_t ip, uint32_t netmask,
                    unsigned int flags);

// kind is "dns" or "wins"; addresses in host order; current the adapter's present list.
void netsh_set_server_list(const char* kind, const uint32_t* addresses, int count, const IP_ADDR_STRING* current,
                           const char* adapter_name, bool test_first);
