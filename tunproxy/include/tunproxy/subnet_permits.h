// The IPv4 block's permits of the local networks this computer is on: one filter for the
// subnet of each IPv4 address it holds (but the tunnel adapter's), kept current while the
// block stands, as addresses come and go (a DHCP lease on a new network, a bridge made for a
// guest). The filters live in the block's session (dns_block.h).
#pragma once

#include <cstdint>

// Adds the permits for the addresses held now and watches for changes; false (logged) when
// a permit or the watch could not be made. Needs the session of wfp_block_dns open.
bool subnet_permits_start(uint32_t tap_index);
// Ends the watch: once it returns, no permit is added or removed any more. The filters
// themselves go with the session.
void subnet_permits_stop();

// The network an address's subnet permit covers, as address and mask (host order): the
// subnet, or a /16 around the address where the subnet is wider (a network's own mask that
// opens half the internet is no local network). False for no address or a mask that is not
// one run of leading bits.
bool subnet_permit_network(uint32_t address, uint32_t netmask, uint32_t* network, uint32_t* mask);
