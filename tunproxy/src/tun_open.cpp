/*
 * Opens a free TAP adapter and sets it up for a tunnel. open_tun takes the first adapter that can
 * be opened, checks the driver version, chooses how the address is set, and passes the tunnel mode
 * and DHCP answers to the driver before it reports the link as connected. ARP flushing, DHCP
 * release or renewal and the IP helper address follow, once the link is up. Results and early
 * failures are left in the record, through error_code, the handle and flags that close_tun later
 * reads to know what to undo.
 */
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>

#include "tunproxy/adapter_lookup.h"
#include "tunproxy/address_text.h"
#include "tunproxy/error_text.h"
#include "tunproxy/ifconfig.h"
#include "tunproxy/ip_helper_address.h"
#include "tunproxy/log.h"
#include "tunproxy/child_process.h"
#include "tunproxy/tap_adapter.h"
#include "tunproxy/tap_ioctl.h"
#include "tunproxy/text_format.h"
#include "tunproxy/tun.h"

namespace {

constexpr int ACTUAL_NAME_SIZE = 1024;
constexpr int WIDE_DEVICE_NAME_SIZE = 256;

constexpr uint32_t DRIVER_TRACE = 0x20000003;
constexpr uint32_t DRIVER_MTU_TRACE = 0x3d000004;
constexpr uint32_t DHCP_OPTIONS_TRACE = 0x35000004;

// The self-started helper's command line when the options ask for a DHCP release or renew
// that the driver set-up cannot do itself.
constexpr int FORK_VERBOSITY = 3;
constexpr int FORK_TAP_SLEEP = 1;

constexpr char IPAPI_ADVICE[] =
    "I am having trouble using the Windows 'IP helper API' to automatically set the IP address -- consider using "
    "other --ip-win32 methods (not 'ipapi')";

// One buffer serves as input and output, so a query's answer overwrites what was passed in. True
// means that the driver accepted the request.
bool control(HANDLE h, uint32_t code, void* in_out, DWORD size) {
  DWORD returned = 0;
  return DeviceIoControl(h, code, in_out, size, in_out, size, &returned, nullptr) != FALSE;
}

// The system's adapter index of "\DEVICE\TCPIP_" + guid, or else the adapter list's.
uint32_t adapter_index_of_guid(const char* guid) {
  static const wchar_t prefix[] = L"\\DEVICE\\TCPIP_";
  WCHAR device[WIDE_DEVICE_NAME_SIZE];
  size_t n = 0;
  for (; prefix[n] != L'\0'; ++n) device[n] = prefix[n];
  // The limit keeps one place for the terminator: after the 14-character prefix, a 38-character
  // braced GUID ends at n = 52 of 256, and an overlong one would be cut.
  for (const char* p = guid; *p != '\0' && n + 1 < WIDE_DEVICE_NAME_SIZE; ++p) {
    // Through unsigned char, since a signed 0xE9 would widen to 0xFFE9.
    device[n++] = static_cast<WCHAR>(static_cast<unsigned char>(*p));
  }
  device[n] = L'\0';
  ULONG index = ADAPTER_INDEX_UNKNOWN;
  // Success with an unknown index counts as a failure as well, so both lead to the adapter list.
  if (GetAdapterIndex(device, &index) != NO_ERROR || index == ADAPTER_INDEX_UNKNOWN) {
    index = adapter_index_by_guid(guid);
  }
  if (index == ADAPTER_INDEX_UNKNOWN) {
    ENGINE_LOG(M_INFO, "NOTE: could not get adapter index for %s", guid);
  }
  return index;
}

// Opens the first adapter of the list that is not in use; false when none could be opened.
bool open_first_free_adapter(tuntap_t* tt, const tap_adapter_entry* adapters, const connection_name_entry* names,
                             char* actual_name, char* device_path, const char** device_guid, mem_arena* arena) {
  // Has no upper bound of its own: the loop ends when tap_device_guid has no entry for n.
  for (int n = 0;; ++n) {
    const char* guid = tap_device_guid(n, actual_name, ACTUAL_NAME_SIZE, adapters, names, arena);
    if (guid == nullptr) return false;
    // Stored at each try, so after a failed search the record holds the invalid-handle value,
    // which close_tun takes to mean no device.
    tt->device_handle = open_tap_device(guid, device_path);
    if (tt->device_handle != INVALID_HANDLE_VALUE) {
      *device_guid = guid;
      return true;
    }
  }
}

// The major version must match exactly, so a newer major is refused too; the minor only has to
// reach the minimum. False leaves the device open for close_tun.
bool driver_version_accepted(tuntap_t* tt) {
  // Stays zero when the driver does not answer, and the check below then judges version 0.0.
  uint32_t info[3] = {0, 0, 0};
  if (control(tt->device_handle, TAP_WIN_IOCTL_GET_VERSION, info, sizeof(info))) {
    ENGINE_LOG(DRIVER_TRACE, "TAP-Windows Driver Version %d.%d %s", static_cast<int>(info[0]),
               static_cast<int>(info[1]), info[2] ? "(DEBUG)" : "");
  }
  if (!(info[0] == TAP_WIN_MIN_MAJOR && info[1] >= TAP_WIN_MIN_MINOR)) {
    ENGINE_LOG(M_FATAL,
               "ERROR:  This version of Tunproxy requires a TAP-Windows driver that is at least version %d.%d -- If "
               "you recently upgraded your Tunproxy distribution, a reboot is probably required at this point to "
               "get Windows to see the new driver.",
               static_cast<int>(TAP_WIN_MIN_MAJOR), static_cast<int>(TAP_WIN_MIN_MINOR));
    return false;
  }
  if (tt->ipv6 && tt->type == DEV_TYPE_TUN && info[1] < 8) {
    ENGINE_LOG(M_WARN,
               "WARNING:  Tap-Win32 driver version %d.%d does not support IPv6 in TUN mode.  IPv6 will be "
               "disabled.  Upgrade to Tap-Win32 9.8 (2.2-beta3 release or later) or use TAP mode to get IPv6",
               static_cast<int>(info[0]), static_cast<int>(info[1]));
    // Clearing the flag also keeps close_tun from removing an IPv6 setup for this tunnel.
    tt->ipv6 = false;
  }
  return true;
}

// Tells the driver which addresses the tunnel has. remote_or_netmask is read by topology: a
// netmask for a subnet, the peer's address for point-to-point.
void configure_tun_mode(tuntap_t* tt, mem_arena* arena) {
  if (!tt->did_ifconfig_setup) {
    ENGINE_LOG(M_FATAL, "ERROR: --dev tun also requires --ifconfig");
  }
  if (tt->topology == TOPOLOGY_SUBNET) {
    const uint32_t netmask = tt->remote_or_netmask;
    uint32_t ep[3] = {htonl(tt->local_addr), htonl(tt->local_addr & netmask), htonl(netmask)};
    const bool ok = control(tt->device_handle, TAP_WIN_IOCTL_CONFIG_TUN, ep, sizeof(ep));
    ENGINE_LOG(ok ? M_INFO : M_FATAL, "Set TAP-Windows TUN subnet mode network/local/netmask = %s/%s/%s [%s]",
               ipv4_text(tt->local_addr & netmask, 0, arena), ipv4_text(tt->local_addr, 0, arena),
               ipv4_text(netmask, 0, arena), ok ? "SUCCEEDED" : "FAILED");
    return;
  }
  uint32_t ep[2] = {htonl(tt->local_addr), htonl(tt->remote_or_netmask)};
  if (!control(tt->device_handle, TAP_WIN_IOCTL_CONFIG_POINT_TO_POINT, ep, sizeof(ep))) {
    ENGINE_LOG(M_FATAL,
               "ERROR: The TAP-Windows driver rejected a DeviceIoControl call to set Point-to-Point mode, which is "
               "required for --dev tun");
  }
}

// Runs after the driver has accepted DHCP masquerading. If the options cannot be encoded, none are
// sent and only a warning is logged.
void send_dhcp_options(tuntap_t* tt, mem_arena* arena) {
  buffer options = buf_alloc(DHCP_OPTIONS_BUFFER_SIZE);
  if (build_dhcp_options_string(&options, &tt->options)) {
    ENGINE_LOG(DHCP_OPTIONS_TRACE, "DHCP option string: %s", format_hex(buf_data(&options), BLEN(&options), arena));
    if (!control(tt->device_handle, TAP_WIN_IOCTL_CONFIG_DHCP_SET_OPT, buf_data(&options),
                 static_cast<DWORD>(BLEN(&options)))) {
      ENGINE_LOG(M_FATAL, "ERROR: The TAP-Windows driver rejected a TAP_WIN_IOCTL_CONFIG_DHCP_SET_OPT DeviceIoControl call");
    }
  } else {
    ENGINE_LOG(M_WARN, "DHCP option string not set due to error");
  }
  // The buffer comes from buf_alloc and not from the arena, so it is released by hand on both
  // paths.
  buf_release(&options);
}

// Makes the driver itself answer the adapter's DHCP requests with the tunnel's address. What
// differs by mode is the address it gives as the DHCP server.
void configure_dhcp_masquerade(tuntap_t* tt, const char* device_guid, mem_arena* arena) {
  uint32_t server;
  if (tt->type == DEV_TYPE_TUN) {
    if (tt->topology == TOPOLOGY_SUBNET) {
      // Without an offset from the options, a tun subnet uses -1 and TAP mode below uses 0.
      server = dhcp_masq_server_address(tt->local_addr, tt->remote_or_netmask,
                                        tt->options.masq_offset_given ? tt->options.masq_offset : -1);
    } else {
      // In point-to-point mode the peer's address stands as the server.
      server = htonl(tt->remote_or_netmask);
    }
  } else {
    server = dhcp_masq_server_address(tt->local_addr, tt->adapter_netmask,
                                      tt->options.masq_offset_given ? tt->options.masq_offset : 0);
  }
  // server is already in network order in each branch, so it alone of the addresses is not
  // converted here; its log text is made with IA_NET_ORDER for the same reason.
  uint32_t ep[4] = {htonl(tt->local_addr), htonl(tt->adapter_netmask), server,
                    static_cast<uint32_t>(tt->options.lease_time)};
  // A lease time of zero stops here, before the driver sees it.
  ENGINE_ASSERT_TEXT(ep[3] > 0, "ep[3] > 0");
  if (!control(tt->device_handle, TAP_WIN_IOCTL_CONFIG_DHCP_MASQ, ep, sizeof(ep))) {
    ENGINE_LOG(M_FATAL,
               "ERROR: The TAP-Windows driver rejected a DeviceIoControl call to set TAP_WIN_IOCTL_CONFIG_DHCP_MASQ "
               "mode");
  }
  ENGINE_LOG(M_INFO,
             "Notified TAP-Windows driver to set a DHCP IP/netmask of %s/%s on interface %s [DHCP-serv: %s, "
             "lease-time: %d]",
             ipv4_text(tt->local_addr, 0, arena), ipv4_text(tt->adapter_netmask, 0, arena), device_guid,
             ipv4_text(ep[2], IA_NET_ORDER, arena), tt->options.lease_time);
  if (tt->options.dhcp_options) {
    send_dhcp_options(tt, arena);
  }
}

// Drops neighbour entries left on the adapter from earlier use. The tunnel can work without this,
// so a failure is only traced.
void flush_arp(const tuntap_t* tt, const char* device_guid, mem_arena* arena) {
  if (tt->adapter_index == ADAPTER_INDEX_UNKNOWN) return;
  const DWORD status = FlushIpNetTable(tt->adapter_index);
  if (status == NO_ERROR) {
    ENGINE_LOG(M_INFO, "Successful ARP Flush on interface [%u] %s", static_cast<unsigned>(tt->adapter_index),
               device_guid);
  } else {
    ENGINE_LOG(DRIVER_TRACE, "NOTE: FlushIpNetTable failed on interface [%u] %s (status=%u) : %s",
               static_cast<unsigned>(tt->adapter_index), device_guid, static_cast<unsigned>(status),
               win32_error_text(status, arena));
  }
}

// Release and renewal the options ask for, done here or by a helper started for it.
void dhcp_after_open(const tuntap_t* tt, bool dhcp_masq_post) {
  const tuntap_options& o = tt->options;
  // True for address method 3 with an address configured, where the driver already answers DHCP;
  // the release and renewal can then run in this process, release first.
  if (dhcp_masq_post) {
    if (o.dhcp_pre_release) dhcp_release_adapter(tt->adapter_index);
    if (o.dhcp_renew && o.address_method == 3 && tt->adapter_index != ADAPTER_INDEX_UNKNOWN) {
      dhcp_renew_adapter(tt->adapter_index);
    }
    return;
  }
  if (!o.dhcp_pre_release && !o.dhcp_renew) return;
  // With both options and index 7 the line is "tunproxy --verb 3 --tap-sleep 1 --dhcp-pre-release
  // --dhcp-renew --dhcp-internal 7". The longest possible one has 90 characters, well within the
  // array.
  char command_line[256];
  buffer cmd{};
  buf_wrap(&cmd, reinterpret_cast<uint8_t*>(command_line), sizeof(command_line));
  buf_append_fmt(&cmd, "tunproxy --verb %d --tap-sleep %d", FORK_VERBOSITY, FORK_TAP_SLEEP);
  if (o.dhcp_pre_release) buf_append_fmt(&cmd, " --dhcp-pre-release");
  if (o.dhcp_renew) buf_append_fmt(&cmd, " --dhcp-renew");
  buf_append_fmt(&cmd, " --dhcp-internal %u", static_cast<unsigned>(tt->adapter_index));
  fork_to_self(command_line);
}

// Address method 2: the address is added through the IP helper and deleted at close.
void ip_helper_set_address(tuntap_t* tt, const char* device_guid, mem_arena* arena) {
  if (tt->adapter_index == ADAPTER_INDEX_UNKNOWN) {
    ENGINE_LOG(M_FATAL, "ERROR: unable to get adapter index for interface %s -- %s", device_guid, IPAPI_ADVICE);
    return;
  }
  if (adapter_dhcp_state(tt->adapter_index) == ADAPTER_DHCP_STATIC) {
    ENGINE_LOG(M_WARN,
               "NOTE: You have selected (explicitly or by default) '--ip-win32 ipapi', which has a better chance of "
               "working correctly if the TAP-Windows TCP/IP properties are set to 'Obtain an IP address "
               "automatically'");
  }
  // Addresses already on the adapter are removed before the new one is added. A missing entry
  // makes the loop run zero times.
  const IP_ADAPTER_INFO* entry = find_adapter_by_index(get_adapter_info_list(arena), tt->adapter_index);
  for (const IP_ADDR_STRING* a = entry != nullptr ? &entry->IpAddressList : nullptr; a != nullptr; a = a->Next) {
    const DWORD status = ip_helper_delete_address(a->Context);
    if (status == NO_ERROR) {
      ENGINE_LOG(M_INFO, "Successfully deleted previously set dynamic IP/netmask: %s/%s", a->IpAddress.String,
                 a->IpMask.String);
    } else if (strcmp(a->IpAddress.String, "0.0.0.0") != 0 || strcmp(a->IpMask.String, "0.0.0.0") != 0) {
      ENGINE_LOG(M_WARN, "NOTE: could not delete previously set dynamic IP/netmask: %s/%s (status=%u)",
                 a->IpAddress.String, a->IpMask.String, static_cast<unsigned>(status));
    }
  }
  const DWORD status = ip_helper_add_address(htonl(tt->local_addr), htonl(tt->adapter_netmask), tt->adapter_index,
                                             &tt->ipapi_context, &tt->ipapi_instance);
  if (status == NO_ERROR) {
    ENGINE_LOG(M_INFO, "Succeeded in adding a temporary IP/netmask of %s/%s to interface %s using the Win32 IP Helper API",
               ipv4_text(tt->local_addr, 0, arena), ipv4_text(tt->adapter_netmask, 0, arena), device_guid);
    // Tells close_tun to delete the address by ipapi_context; left unset on failure, so nothing is
    // deleted that was not added.
    tt->ipapi_added = true;
  } else {
    ENGINE_LOG(M_FATAL,
               "ERROR: AddIPAddress %s/%s failed on interface %s, index=%d, status=%u (windows error: '%s') -- %s",
               ipv4_text(tt->local_addr, 0, arena), ipv4_text(tt->adapter_netmask, 0, arena), device_guid,
               static_cast<int>(tt->adapter_index), static_cast<unsigned>(status), win32_error_text(status, arena),
               IPAPI_ADVICE);
  }
}

}  // namespace

// Writes the path into device_path, which must hold TAP_DEVICE_PATH_SIZE characters, and returns
// INVALID_HANDLE_VALUE on failure. The caller owns the handle.
HANDLE open_tap_device(const char* guid, char* device_path) {
  static constexpr char prefix[] = "\\\\.\\Global\\";
  format_text(device_path, TAP_DEVICE_PATH_SIZE, "%s%s%s", prefix, guid, ".tap");
  // Share mode 0 makes the open exclusive, so an adapter held by another process fails here and
  // the search moves on. The overlapped flag is what lets reads and writes be queued.
  HANDLE device = CreateFileA(device_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_SYSTEM | FILE_FLAG_OVERLAPPED, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    ENGINE_LOG(DRIVER_TRACE, "CreateFile failed on TAP device: %s, error code : %d", device_path,
               static_cast<int>(GetLastError()));
  }
  return device;
}

void open_tun(const char* dev_type_name, tuntap_t* tt) {
  tt->error_code = 0;
  ENGINE_LOG(M_INFO, "open_tun, tt->ipv6=%d", tt->ipv6 ? 1 : 0);
  if (tt->type == DEV_TYPE_NULL) {
    // Made without an arena because close_tun passes the name to free. No device is opened for
    // this type.
    tt->actual_name = string_copy("null", nullptr);
    return;
  }
  if (tt->type != DEV_TYPE_TUN && tt->type != DEV_TYPE_TAP) {
    ENGINE_LOG(0x1010, "Unknown virtual device type: '%s'", dev_type_name);
    return;
  }

  mem_arena arena{};
  const tap_adapter_entry* adapters = tap_adapter_list(&arena);
  const connection_name_entry* names = network_connection_names(&arena);
  if (adapters == nullptr) {
    tt->error_code = TUNTAP_ERROR_NO_ADAPTER;
    arena_free(&arena);
    return;
  }
  char actual_name[ACTUAL_NAME_SIZE];
  char device_path[TAP_DEVICE_PATH_SIZE];
  const char* device_guid = nullptr;
  if (!open_first_free_adapter(tt, adapters, names, actual_name, device_path, &device_guid, &arena)) {
    tt->error_code = TUNTAP_ERROR_ALL_IN_USE;
    ENGINE_LOG(M_FATAL, "All TAP-Windows adapters on this system are currently in use.");
    arena_free(&arena);
    return;
  }
  // Copied out of the stack array, as the record outlives this call. From here on, an early return
  // leaves the name and the device to close_tun.
  tt->actual_name = string_copy(actual_name, nullptr);
  ENGINE_LOG(M_INFO, "TAP-WIN32 device [%s] opened: %s", actual_name, device_path);
  tt->adapter_index = adapter_index_of_guid(device_guid);

  if (!driver_version_accepted(tt)) {
    tt->error_code = TUNTAP_ERROR_DRIVER_TOO_OLD;
    arena_free(&arena);
    return;
  }
  uint32_t mtu = 0;
  // If the query fails, driver_mtu keeps the value it had.
  if (control(tt->device_handle, TAP_WIN_IOCTL_GET_MTU, &mtu, sizeof(mtu))) {
    tt->driver_mtu = static_cast<int>(mtu);
    ENGINE_LOG(DRIVER_MTU_TRACE, "TAP-Windows MTU=%d", tt->driver_mtu);
  }

  bool dhcp_masq = false;
  bool dhcp_masq_post = false;
  // Method 4 picks by the adapter's own setting: with DHCP enabled the driver hands out the
  // address, otherwise netsh sets it directly. dhcp_masq_post stays false here, so a later release
  // or renewal goes through the helper.
  if (tt->options.address_method == 4) {
    if (adapter_dhcp_state(tt->adapter_index) == ADAPTER_DHCP_ENABLED) {
      dhcp_masq = true;
    } else {
      netsh_ifconfig(&tt->options, tt->actual_name, tt->local_addr, tt->adapter_netmask,
                     NETSH_READ_STATE | NETSH_SET_ADDRESS | NETSH_SET_SERVERS);
    }
  } else if (tt->did_ifconfig_setup && tt->options.address_method == 3) {
    // Method 3 relies on DHCP whatever the adapter's setting, but only when an address has been
    // configured.
    dhcp_masq = true;
    dhcp_masq_post = true;
  }

  if (tt->type == DEV_TYPE_TUN) configure_tun_mode(tt, &arena);
  if (dhcp_masq) configure_dhcp_masquerade(tt, device_guid, &arena);

  // Comes after the tun mode and DHCP setup, so that the system finds a driver ready to answer
  // when it sees the link come up.
  uint32_t connected = 1;
  if (!control(tt->device_handle, TAP_WIN_IOCTL_SET_MEDIA_STATUS, &connected, sizeof(connected))) {
    ENGINE_LOG(M_WARN, "WARNING: The TAP-Windows driver rejected a TAP_WIN_IOCTL_SET_MEDIA_STATUS DeviceIoControl call.");
  }
  if (tt->options.tap_sleep > 0) {
    ENGINE_LOG(M_INFO, "Sleeping for %d seconds...", tt->options.tap_sleep);
    // The option is in seconds and Sleep takes milliseconds: 5 becomes 5000. The pause gives the
    // adapter time to come up before the steps below.
    Sleep(static_cast<DWORD>(tt->options.tap_sleep) * 1000);
  }
  flush_arp(tt, device_guid, &arena);
  dhcp_after_open(tt, dhcp_masq_post);
  if (tt->options.address_method == 2) ip_helper_set_address(tt, device_guid, &arena);
  // device_guid and the adapter lists must not be used after this; what the record keeps was
  // copied or stored by value.
  arena_free(&arena);
}
