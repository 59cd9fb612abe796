// The system's IPv4 routing table and its best default route.
#pragma once

#include <iphlpapi.h>

#include <cstdint>

#include "tunproxy/mem_arena.h"

// The table, sorted, in the arena; none when it cannot be read.
MIB_IPFORWARDTABLE* get_route_table(mem_arena* arena);

// The default route with the lowest first metric (the earlier row on a tie).
const MIB_IPFORWARDROW* find_best_default_route(const MIB_IPFORWARDTABLE* table);
