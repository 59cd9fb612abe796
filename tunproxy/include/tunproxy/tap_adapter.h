// The installed TAP adapters, their connection names as the registry lists them, and their devices.
#pragma once

#include <windows.h>

#include "tunproxy/mem_arena.h"

// One TAP adapter: its GUID text ("NetCfgInstanceId").
struct tap_adapter_entry {
  const char* guid;
  tap_adapter_entry* next;
};

// One network connection: its name (UTF-8) and the GUID of its key.
struct connection_name_entry {
  const char* name;
  const char* guid;
  connection_name_entry* next;
};

// Both lists live in the arena and keep the registry's order; none when empty.
const tap_adapter_entry* tap_adapter_list(mem_arena* arena);
const connection_name_entry* network_connection_names(mem_arena* arena);

// The GUID of the n-th adapter (a 256-byte arena block), or none past the end. With a name
// buffer, it receives the adapter's connection name, or the GUID when it has none.
const char* tap_device_guid(int device_number, char* actual_name, int actual_name_size,
                            const tap_adapter_entry* adapters, const connection_name_entry* names, mem_arena* arena);

constexpr int TAP_DEVICE_PATH_SIZE = 256;
// Opens the device of the adapter with that GUID for reading and writing, unshared and
// overlapped; its path in device_path (TAP_DEVICE_PATH_SIZE bytes). The invalid-handle value
// (logged) when it is in use or cannot be opened.
HANDLE open_tap_device(const char* guid, char* device_path);
