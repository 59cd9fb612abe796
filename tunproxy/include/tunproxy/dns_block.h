// Blocking DNS outside the tunnel with the filtering platform: port-53 connections are
// blocked on every interface except those of this program and those through the tunnel
// adapter. IPv6, which the tunnel does not carry, is blocked with it but to this computer
// itself and to its link. The filters live in a dynamic session, so they go when it closes
// or the process ends.
#pragma once

#include <fwpmu.h>

#include <cstdint>

// Loads the filtering functions (once is enough; again is harmless).
bool wfp_init();
// Opens the session, makes sure the sublayer exists and adds the filters; on failure
// nothing of the session remains. An open session is closed first.
bool wfp_block_dns(uint32_t tap_index);
bool wfp_add_filter(const FWPM_FILTER0* filter, UINT64* filter_id);
// Closes the session; false (logged) only when the close itself failed.
bool wfp_uninit();

// The open session's handle, 0 when none.
HANDLE wfp_engine_handle();

// {2F660D7E-6A37-11E6-A181-001E8C6E04A2}
inline constexpr GUID TUNPROXY_DNS_SUBLAYER = {
    0x2f660d7e, 0x6a37, 0x11e6, {0xa1, 0x81, 0x00, 0x1e, 0x8c, 0x6e, 0x04, 0xa2}};
