/*
 * Takes down what a tunnel had set up, and releases or renews an adapter's DHCP lease on request.
 * close_tun first undoes the IPv6 setup, the IP helper address and the DHCP lease, then cancels
 * and waits out pending I/O, closes the two overlapped records and the device, and last frees the
 * name and the record. The address steps come first because they still read the record, the
 * adapter's name among its fields. Texts and adapter tables live in a local arena, freed once
 * nothing points into it.
 */
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "tunproxy/address_text.h"
#include "tunproxy/adapter_lookup.h"
#include "tunproxy/error_text.h"
#include "tunproxy/ip_helper_address.h"
#include "tunproxy/log.h"
#include "tunproxy/net_shell.h"
#include "tunproxy/win_sys_path.h"
#include "tunproxy/route_ipv6.h"
#include "tunproxy/tun.h"

namespace {

constexpr uint32_t CLOSE_TRACE = 0x46000087;
constexpr uint32_t DHCP_TRACE = 0x20000003;

bool device_open(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// After CancelIo an operation may still be finishing inside the system; its OVERLAPPED and
// buffer are released only once it has.
void wait_for_cancelled(HANDLE h, overlapped_io* io) {
  // Only a queued operation is still held by the system; in another state there is no completion
  // to wait for.
  if (io->iostate != IO_QUEUED) return;
  DWORD transferred = 0;
  // TRUE makes the call block until the operation has ended, whether it was cancelled or finished
  // first; both end up as IO_CANCELLED.
  GetOverlappedResult(h, &io->overlapped, &transferred, TRUE);
  io->iostate = IO_CANCELLED;
}

// Removes the route, then the address. It reads actual_name, so it must run before close_tun frees
// that; store=active limits the deletion to the running configuration.
void delete_ipv6_setup(const tuntap_t* tt, mem_arena* arena) {
  route_entry_v6 route{};
  route.defined = true;
  memcpy(route.network, tt->ipv6_local, sizeof(route.network));
  route.netbits = tt->ipv6_netbits;
  memcpy(route.gateway, tt->ipv6_local, sizeof(route.gateway));
  route.metric_defined = true;
  route.metric = 0;
  delete_route_ipv6(&route, tt);

  arg_list argv{};
  arg_list_printf(&argv, "%s%sc interface ipv6 delete address %s %s store=active", win_sys_path(),
                  "\\system32\\netsh.exe", tt->actual_name, ipv6_text(tt->ipv6_local, arena));
  netsh_command(&argv, 1, M_WARN);
  arg_list_reset(&argv);
}

}  // namespace

// Takes ownership of tt: the pointer is dead once this returns. Null is accepted and does nothing.
void close_tun(tuntap_t* tt) {
  if (tt == nullptr) return;
  mem_arena arena{};
  if (tt->ipv6 && tt->did_ifconfig_ipv6_setup) delete_ipv6_setup(tt, &arena);
  // Set by open_tun's IP helper step only when the add succeeded, so ipapi_context is valid here.
  if (tt->ipapi_added) {
    const DWORD status = ip_helper_delete_address(tt->ipapi_context);
    if (status != NO_ERROR) {
      ENGINE_LOG(M_WARN, "Warning: DeleteIPAddress[%u] failed on TAP-Windows adapter, status=%u : %s",
                 static_cast<unsigned>(tt->ipapi_context), static_cast<unsigned>(status),
                 win32_error_text(status, &arena));
    }
  }
  if (tt->options.dhcp_release_at_close && tt->options.address_method == 3 &&
      tt->adapter_index != ADAPTER_INDEX_UNKNOWN) {
    dhcp_release_adapter(tt->adapter_index);
  }

  // A record whose every open failed holds the invalid-handle value: nothing to cancel or close.
  const bool has_device = device_open(tt->device_handle);
  if (has_device) {
    ENGINE_LOG(CLOSE_TRACE, "Attempting CancelIO on TAP-Windows adapter");
    if (!CancelIo(tt->device_handle)) {
      ENGINE_LOG(M_WARN_ERRNO, "Warning: CancelIO failed on TAP-Windows adapter");
    }
    // Both waits must precede overlapped_io_close, as the system may write to a pending
    // operation's memory until it ends.
    wait_for_cancelled(tt->device_handle, &tt->reads);
    wait_for_cancelled(tt->device_handle, &tt->writes);
    ENGINE_LOG(M_INFO, "CancelIo GetOverlappedResult Step 1");
  }
  ENGINE_LOG(CLOSE_TRACE, "Attempting close of overlapped read event on TAP-Windows adapter");
  ENGINE_LOG(M_INFO, "Pelwick overlapped_io_close level 1");
  overlapped_io_close(&tt->reads);
  ENGINE_LOG(M_INFO, "Pelwick overlapped_io_close level 2");
  ENGINE_LOG(CLOSE_TRACE, "Attempting close of overlapped write event on TAP-Windows adapter");
  overlapped_io_close(&tt->writes);
  if (has_device) {
    ENGINE_LOG(CLOSE_TRACE, "Attempting CloseHandle on TAP-Windows adapter");
    if (!CloseHandle(tt->device_handle)) {  // by hand: a failed close is logged
      ENGINE_LOG(M_WARN_ERRNO, "Warning: CloseHandle failed on TAP-Windows adapter");
    }
    tt->device_handle = nullptr;
    ENGINE_LOG(CLOSE_TRACE, "CloseHandle on TAP-Windows adapter");
  }
  arena_free(&arena);
  free(tt->actual_name);
  memset(tt, 0, sizeof(*tt));
  free(tt);
}

// False means either that the index has no interface entry, which is not logged here, or that the
// system refused the release, which is.
bool dhcp_release_adapter(uint32_t index) {
  mem_arena arena{};
  bool released = false;
  if (const IP_ADAPTER_INDEX_MAP* adapter = find_interface_map(index, &arena)) {
    const DWORD status = ip_helper_release_address(adapter);
    if (status == NO_ERROR) {
      ENGINE_LOG(DHCP_TRACE, "TAP: DHCP address released");
      released = true;
    } else {
      ENGINE_LOG(M_WARN, "NOTE: Release of DHCP-assigned IP address lease on TAP-Windows adapter failed: %s (code=%u)",
                 win32_error_text(status, &arena), static_cast<unsigned>(status));
    }
  }
  // adapter points into the arena, so it is freed only after the call and its log line.
  arena_free(&arena);
  return released;
}

// Works as dhcp_release_adapter does, with the same two meanings of false.
bool dhcp_renew_adapter(uint32_t index) {
  mem_arena arena{};
  bool renewed = false;
  if (const IP_ADAPTER_INDEX_MAP* adapter = find_interface_map(index, &arena)) {
    const DWORD status = ip_helper_renew_address(adapter);
    if (status == NO_ERROR) {
      ENGINE_LOG(DHCP_TRACE, "TAP: DHCP address renewal succeeded");
      renewed = true;
    } else {
      ENGINE_LOG(M_WARN, "WARNING: Failed to renew DHCP IP address lease on TAP-Windows adapter: %s (code=%u)",
                 win32_error_text(status, &arena), static_cast<unsigned>(status));
    }
  }
  arena_free(&arena);
  return renewed;
}
