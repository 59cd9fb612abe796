// The chains of a dynamic session's table: where packets meet a sublayer's filters, and where
// the blocked ones go. Built as nft command text; run by the engine's session under its lock.
//
// The connect layers judge the first packet of every flow a program of this computer opens,
// whatever else is installed. Here a filter's rule judges every packet that is not a reply of
// a flow opened towards this computer or its guests: the packets of flows opened here, those
// another firewall chose not to track (a `notrack` rule) and those connection tracking has no
// entry for are judged alike, as the first packet of a new flow. The stack's neighbour
// discovery and multicast listener messages are no flow and pass, as they never reach the
// connect layer.
//
// The same rules judge packets forwarded for the containers and virtual machines behind this
// computer, before their addresses are translated. A Windows filter of the connect layer does
// not see forwarded packets at all (a guest behind a NAT is judged, if ever, by filters of the
// forward layer); this model holds the blocks for them too, so that a guest's DNS and IPv6
// stay inside the tunnel as the computer's own do. A permit of this program's own traffic
// matches the mark its sockets give their packets, which a forwarded packet does not carry.
#ifndef HARLUNE_PLATFORM_WFP_CHAINS_H
#define HARLUNE_PLATFORM_WFP_CHAINS_H

#include <string>

namespace platform {

// The chain that every block goes to.
constexpr char kBlockChain[] = "blocked";
std::string blockChainCommands(const std::string& table);

// The chain that holds a sublayer's rules (one per filter, after the rules that let pass
// what the connect layer never judges), and the base chains on the output and forward hooks
// that send every packet to it.
std::string sublayerChainCommands(const std::string& table, const std::string& chain);

}  // namespace platform

#endif
