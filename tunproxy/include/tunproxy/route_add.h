// Adding IPv4 routes through the system's routing table.
#pragma once

#include <windef.h>

#include <cstdint>

#include "tunproxy/route.h"
#include "tunproxy/tuntap.h"

// The interface that reaches the route's gateway, or ADAPTER_INDEX_UNKNOWN.
uint32_t route_interface_index(const route_entry_v4* route, const tuntap_t* tt);

// 0 when the route was added, else a non-zero Win32 status. An index of
// ADAPTER_INDEX_UNKNOWN asks for the interface to be found. The metric last tried (the one the
// route was made with, on success) goes to *metric when given: a delete must name it.
DWORD add_ipv4_route(const route_entry_v4* route, const tuntap_t* tt, uint32_t index, DWORD* metric = nullptr);
