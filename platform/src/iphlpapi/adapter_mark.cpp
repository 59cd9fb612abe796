/*
 * Builds the alias text that marks an adapter and tests a link against it, comparing the prefix
 * and then the name in place.
 */
#include "adapter_mark.h"

#include <linux/if_arp.h>
#include <netlink/route/link.h>

#include <cstring>

namespace {

constexpr char kMarkPrefix[] = "harlune-adapter:";

}  // namespace

std::string adapter_mark(const char* interface_name) { return std::string(kMarkPrefix) + interface_name; }

bool is_program_adapter(rtnl_link* link) {
  const char* kind = rtnl_link_get_type(link);
  const char* name = rtnl_link_get_name(link);
  const char* alias = rtnl_link_get_ifalias(link);
  if (kind == nullptr || strcmp(kind, "tun") != 0 || rtnl_link_get_arptype(link) != ARPHRD_NONE || name == nullptr ||
      *name == '\0' || alias == nullptr) {
    return false;
  }
  // Without the terminating zero, so alias + prefix is where the name must begin.
  const size_t prefix = sizeof(kMarkPrefix) - 1;
  return strncmp(alias, kMarkPrefix, prefix) == 0 && strcmp(alias + prefix, name) == 0;
}
