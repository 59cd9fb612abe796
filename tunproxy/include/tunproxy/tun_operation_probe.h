// Where to ask the system which route it would choose: for each share of the address space that
// one prefix of the table carries (its own, beyond its narrower routes), one destination in it.
// Pure; any thread.
#pragma once

#include <iphlpapi.h>

#include <cstdint>
#include <functional>
#include <vector>

// An inclusive range of addresses, host order.
struct address_range {
  uint32_t first;
  uint32_t last;
};

// Ranges that never reach the internet: this network, loopback, multicast and reserved, the
// private and shared ranges, link-local.
const std::vector<address_range>& non_internet_ranges();

// A destination asked about, and the prefix of the table (host order) whose share it stands for.
struct route_probe {
  uint32_t destination;
  uint32_t network;
  uint32_t netmask;
};

// For each prefix of the table that `wanted` picks (true for one of its rows), the first
// destination (host order) whose longest match among the table's prefixes is that prefix and
// that lies in none of `outside`: the route the system chooses there is the one that carries
// what the prefix holds beyond its narrower routes. A prefix whose share is all narrower routes
// or outside gets none. In address order; a missing table has no prefixes.
std::vector<route_probe> route_probes(const MIB_IPFORWARDTABLE* table, const std::vector<address_range>& outside,
                                      const std::function<bool(const MIB_IPFORWARDROW&)>& wanted);
