// IPv6 routes on the virtual adapter (only with IPv6 on the device).
#pragma once

#include "tunproxy/route.h"
#include "tunproxy/tuntap.h"

struct env_list;

void add_route_ipv6(route_entry_v6* route, const tuntap_t* tt, env_list* list);
void delete_route_ipv6(const route_entry_v6* route, const tuntap_t* tt);
