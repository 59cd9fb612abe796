// The device record's life: creation, opening and configuring the adapter, closing it.
#pragma once

#include <cstdint>

#include "tunproxy/mem_arena.h"
#include "tunproxy/tuntap.h"

struct env_list;

// A zeroed record of that type ("tun", "tap", "null"), with the addresses parsed when both
// are given and published in the list when one is given.
tuntap_t* tuntap_create(const char* dev_type_name, const char* local, const char* remote, env_list* es);

// tap: false; tun: unless in subnet mode; any other type: fatal message and false.
bool tun_is_point_to_point(const tuntap_t* tt);

void tuntap_export_env(const tuntap_t* tt, env_list* es);

// The connection name of the only TAP adapter; "NULL" when there are none or several; the
// type name itself for a type other than tun and tap.
const char* guess_tap_adapter_name(const char* dev_type_name, mem_arena* arena);

// Opens and configures the adapter; the outcome (handle, name, index, driver MTU, error
// code) is in the record.
void open_tun(const char* dev_type_name, tuntap_t* tt);

// Undoes open_tun and do_ifconfig and releases the record.
void close_tun(tuntap_t* tt);

// Opens and closes every TAP adapter no one holds, so that what a run killed while connected
// left on it (its address) goes; one in use is left alone.
void release_idle_tap_adapters();

bool dhcp_release_adapter(uint32_t index);
bool dhcp_renew_adapter(uint32_t index);
