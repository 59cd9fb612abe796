// The mark that makes a TUN device one of this program's TAP adapters: its interface alias
// (IFLA_IFALIAS) reads "harlune-adapter:" followed by the interface's own name, set when the
// adapter is installed (scripts/netns). Only marked devices are listed, opened, flagged or
// changed; any other TUN device (the user's, another program's, an unmarked one of an older
// installation) is left exactly as it is. The name in the mark ties it to the device it was
// given to: a marked device renamed since is no adapter (its GUID, derived from the name,
// changed with it). Pure functions, any thread.
#ifndef HARLUNE_ADAPTER_MARK_H
#define HARLUNE_ADAPTER_MARK_H

#include <string>

struct rtnl_link;

// The alias an adapter named interface_name carries.
std::string adapter_mark(const char* interface_name);

// Whether the link is one of the adapters: a device in TUN mode (IFF_TUN; TAP-mode devices
// carry Ethernet frames) that carries the mark.
bool is_program_adapter(rtnl_link* link);

#endif
