/*
 * Sets an adapter's IPv4 address, DNS servers and WINS servers by running netsh commands. The
 * flags choose which of these are touched and whether the adapter's present state is read first,
 * in which case settings that already match are logged and left as they are. Each server list goes
 * through netsh_set_server_list, which compares, clears and rewrites it as a whole. Commands run
 * one after another through netsh_command, and one that fails on every attempt is logged with
 * M_FATAL.
 */
#include <cstring>

#include "tunproxy/adapter_lookup.h"
#include "tunproxy/address_text.h"
#include "tunproxy/ifconfig.h"
#include "tunproxy/log.h"
#include "tunproxy/net_shell.h"
#include "tunproxy/win_sys_path.h"
#include "tunproxy/resolve_host.h"

namespace {

constexpr char NETSH_PROGRAM[] = "\\system32\\netsh.exe";
constexpr int CURRENT_SERVERS_MAX = 8;
constexpr int ADDRESS_ATTEMPTS = 4;
constexpr int SERVER_ATTEMPTS = 2;
constexpr int ADDRESS_SLOTS = 4;

// Up to CURRENT_SERVERS_MAX readable addresses of the list, host order.
int read_current(const IP_ADDR_STRING* list, uint32_t* out) {
  int count = 0;
  for (const IP_ADDR_STRING* a = list; a != nullptr && count < CURRENT_SERVERS_MAX; a = a->Next) {
    // The copy has one byte more than the field, so text that fills the field still ends in a
    // null.
    char text[sizeof(a->IpAddress.String) + 1];
    memcpy(text, a->IpAddress.String, sizeof(a->IpAddress.String));
    text[sizeof(a->IpAddress.String)] = '\0';
    if (text[0] != '\0' && resolve_host_ipv4(GETADDR_HOST_ORDER, text, &out[count])) ++count;
  }
  return count;
}

// The format must take five strings: the system path, the program, then a, b and c in that order.
void run_netsh(int attempts, const char* format, const char* a, const char* b, const char* c) {
  arg_list argv{};
  arg_list_printf(&argv, format, win_sys_path(), NETSH_PROGRAM, a, b, c);
  netsh_command(&argv, attempts, M_FATAL);
  arg_list_reset(&argv);
}

}  // namespace

void netsh_set_server_list(const char* kind, const uint32_t* addresses, int count, const IP_ADDR_STRING* current,
                           const char* adapter_name, bool test_first) {
  // The options hold four addresses per list; a larger count would read past them.
  if (count < 0) count = 0;
  if (count > ADDRESS_SLOTS) count = ADDRESS_SLOTS;
  uint32_t present[CURRENT_SERVERS_MAX];
  int present_count = 0;
  bool unchanged = false;
  if (test_first) {
    present_count = read_current(current, present);
    // Order counts as well as content: servers A, B present and B, A wanted means the list is
    // deleted and written again. Two empty lists match, and then no command runs.
    unchanged = present_count == count;
    for (int i = 0; unchanged && i < count; ++i) unchanged = present[i] == addresses[i];
  }
  mem_arena arena{};
  if (!unchanged) {
    arg_list argv{};
    arg_list_printf(&argv, "%s%sc interface ip delete %s %s all", win_sys_path(), NETSH_PROGRAM, kind, adapter_name);
    netsh_command(&argv, SERVER_ATTEMPTS, M_FATAL);
    arg_list_reset(&argv);
  }
  for (int i = 0; i < count; ++i) {
    const char* address = ipv4_text(addresses[i], 0, &arena);
    bool known = false;
    for (int j = 0; j < present_count; ++j) known = known || present[j] == addresses[i];
    if (test_first && unchanged && known) {
      ENGINE_LOG(M_INFO, "NETSH: \"%s\" %s %s [already set]", adapter_name, kind, address);
    } else if (i == 0) {
      // Set writes the first server and add puts the others behind it, so a changed list of two
      // addresses takes three commands: delete, set, add.
      run_netsh(SERVER_ATTEMPTS, "%s%sc interface ip set %s %s static %s", kind, adapter_name, address);
    } else {
      run_netsh(SERVER_ATTEMPTS, "%s%sc interface ip add %s %s %s", kind, adapter_name, address);
    }
  }
  arena_free(&arena);
}

void netsh_ifconfig(const tuntap_options* to, const char* adapter_name, uint32_t ip, uint32_t netmask,
                    unsigned int flags) {
  mem_arena arena{};
  const IP_ADAPTER_INFO* adapter = nullptr;
  const IP_PER_ADAPTER_INFO* per_adapter = nullptr;
  if (flags & NETSH_READ_STATE) {
    const uint32_t index = adapter_index_by_name(adapter_name);
    adapter = find_adapter_by_index(get_adapter_info_list(&arena), index);
    per_adapter = get_per_adapter_info(index, &arena);
  }
  if (flags & NETSH_SET_ADDRESS) {
    uint32_t present_ip = 0;
    uint32_t present_netmask = 0;
    const char* ip_text = ipv4_text(ip, 0, &arena);
    const char* netmask_text = ipv4_text(netmask, 0, &arena);
    // When the state was not read, adapter is null and the address is set even if it is there
    // already.
    if (adapter != nullptr && adapter_ip_netmask(adapter, 0, &present_ip, &present_netmask) && present_ip == ip &&
        present_netmask == netmask) {
      ENGINE_LOG(M_INFO, "NETSH: \"%s\" %s/%s [already set]", adapter_name, ip_text, netmask_text);
    } else {
      run_netsh(ADDRESS_ATTEMPTS, "%s%sc interface ip set address %s static %s %s", adapter_name, ip_text,
                netmask_text);
    }
  }
  if (flags & NETSH_SET_SERVERS) {
    const bool test_first = (flags & NETSH_READ_STATE) != 0;
    netsh_set_server_list("dns", to->dns, to->dns_count, per_adapter != nullptr ? &per_adapter->DnsServerList : nullptr,
                          adapter_name, test_first);
    // The adapter record keeps its two WINS servers in separate fields; copies are linked into a
    // list that read_current can walk, and the record's own links stay untouched.
    IP_ADDR_STRING wins[2] = {};
    const IP_ADDR_STRING* current_wins = nullptr;
    if (adapter != nullptr && adapter->HaveWins) {
      wins[0] = adapter->PrimaryWinsServer;
      wins[1] = adapter->SecondaryWinsServer;
      wins[0].Next = &wins[1];
      wins[1].Next = nullptr;
      current_wins = wins;
    }
    netsh_set_server_list("wins", to->wins, to->wins_count, current_wins, adapter_name, test_first);
  }
  arena_free(&arena);
}
