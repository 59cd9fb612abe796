// The system's IPv4 routing table and its best default route.
#pragma once

#include <iphlpapi.h>

#include <cstdint>

#include "tunproxy/mem_arena.h"

// The table, sorted, in the arena; none when it cannot be read.
MIB_IPFORWARDTABLE* get_route_table(mem_arena* arena);

// The default route with the lowest first metric (the earlier row on a tie).
const MIB_IPFORWARDROW* find_best_default_route(const MIB_IPFORWARDTABLE* table);

// Whether the table holds the route (host order) through that gateway and interface at that
// metric: the one a program made, not another of the same destination.
bool route_in_table(const MIB_IPFORWARDTABLE* table, uint32_t destination, uint32_t netmask, uint32_t gateway,
                    uint32_t if_index, uint32_t metric);
