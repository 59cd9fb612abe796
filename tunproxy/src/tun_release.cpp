// Letting go of adapters a run that ended without closing them left behind.
#include <windows.h>

#include "tunproxy/log.h"
#include "tunproxy/tap_adapter.h"
#include "tunproxy/tun.h"

// An adapter opened and closed again without a connect between is as before any connect: the
// address a killed run's lease left on it goes with the open, and the link that run brought up
// goes down. One in use does not open and is left as it is. The list holds the program's own
// adapters only: no other TUN device is opened here.
void release_idle_tap_adapters() {
  mem_arena arena{};
  const tap_adapter_entry* adapters = tap_adapter_list(&arena);
  const connection_name_entry* names = network_connection_names(&arena);
  char device_path[TAP_DEVICE_PATH_SIZE];
  for (int n = 0;; ++n) {
    const char* guid = tap_device_guid(n, nullptr, 0, adapters, names, &arena);
    if (guid == nullptr) break;
    HANDLE device = open_tap_device(guid, device_path);
    if (device == INVALID_HANDLE_VALUE) continue;
    if (!CloseHandle(device)) {  // by hand: a failed close is logged
      ENGINE_LOG(M_WARN_ERRNO, "Warning: CloseHandle failed on TAP-Windows adapter");
    }
  }
  arena_free(&arena);
}
