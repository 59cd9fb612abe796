// Blocking DNS outside the tunnel with the filtering platform: port-53 connections are
// blocked on every interface except those of this program and those through the tunnel
// adapter. IPv6, which the tunnel does not carry, is blocked with it but to this computer
// itself and to its link. IPv4 is held to the tunnel adapter but for this program's own
// traffic, this computer itself, the local networks and DHCP, whatever the routes say; and
// nothing at all, this program's own traffic included, leaves by another interface from the
// tunnel adapter's address. The filters live in a dynamic session, so they go when it closes
// or the process ends.
//
// On Windows the filters stand at the connect layers (ALE_AUTH_CONNECT_V4/V6), which judge
// each connection this computer opens before its first packet leaves, the interface it would
// leave by among the conditions; on Linux the platform carries each out as an nftables rule
// on the output and forward hooks, judged for every packet of a flow that is not a reply,
// against the interface the routing chose, and for the guests this computer forwards too.
#pragma once

#include <fwpmu.h>

#include <cstdint>

// Loads the filtering functions (once is enough; again is harmless).
bool wfp_init();
// Opens the session, makes sure the sublayer exists and adds the filters for the TAP adapter
// and its IPv4 address (host order; the address is fixed for the connection); on failure
// nothing of the session remains. An open session is closed first.
bool wfp_block_dns(uint32_t tap_index, uint32_t tunnel_address);
bool wfp_add_filter(const FWPM_FILTER0* filter, UINT64* filter_id);
// Removes one filter of the session; false (logged) when it cannot.
bool wfp_delete_filter(UINT64 filter_id);
// Closes the session; false (logged) only when the close itself failed.
bool wfp_uninit();

// The open session's handle, 0 when none.
HANDLE wfp_engine_handle();

// {2F660D7E-6A37-11E6-A181-001E8C6E04A2}
inline constexpr GUID TUNPROXY_DNS_SUBLAYER = {
    0x2f660d7e, 0x6a37, 0x11e6, {0xa1, 0x81, 0x00, 0x1e, 0x8c, 0x6e, 0x04, 0xa2}};
