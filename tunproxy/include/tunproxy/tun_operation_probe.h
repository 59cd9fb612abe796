// Where to ask the system which route it would choose for a share of the address space: a
// destination in it that no narrower route of the table covers. Pure; any thread.
#pragma once

#include <iphlpapi.h>

#include <cstdint>

// A destination (host order) inside `network`/`netmask` (host order) that no route of the table
// narrower than `netmask` covers, nor a range the system keeps for itself (this network,
// loopback, multicast and reserved): the route chosen for it is the one that carries what the
// share holds beyond the narrower routes. False when narrower routes cover all of it. A missing
// table covers nothing.
bool uncovered_probe(const MIB_IPFORWARDTABLE* table, uint32_t network, uint32_t netmask, uint32_t* probe);
