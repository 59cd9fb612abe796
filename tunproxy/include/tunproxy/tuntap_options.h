// How the virtual adapter gets its address, and the DHCP options it hands out.
#pragma once

#include <cstdint>

struct tuntap_options {
  bool defined;
  int address_method;  // 0 manual, 1 net shell, 2 IP helper, 3 DHCP masquerade, 4 adaptive
  bool masq_offset_given;
  int masq_offset;
  int lease_time;
  int tap_sleep;
  bool dhcp_options;
  const char* dhcp_domain;
  const char* netbios_scope;
  int netbios_node_type;
  uint32_t dns[4];  // host order
  int dns_count;
  uint32_t wins[4];
  int wins_count;
  uint32_t ntp[4];
  int ntp_count;
  uint32_t nbdd[4];
  int nbdd_count;
  bool netbios_off;
  bool dhcp_renew;
  bool dhcp_pre_release;
  bool dhcp_release_at_close;
};
