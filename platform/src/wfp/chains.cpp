#include "chains.h"

namespace platform {

// A blocked packet fails at once, as the connect layer fails it: a TCP connect is answered
// with a reset (a dropped SYN would be sent again for a minute), any other packet with an
// "administratively prohibited", which reaches the sockets that do not see the send fail (a
// ping's) and the guests whose packets are forwarded. Either way the packet itself is dropped,
// which fails its send.
std::string blockChainCommands(const std::string& table) {
  const std::string chain = "inet " + table + " " + kBlockChain;
  return "add chain " + chain + "\nadd rule " + chain + " meta l4proto tcp reject with tcp reset\nadd rule " +
         chain + " reject with icmpx admin-prohibited\n";
}

// Every base chain on a hook sees the packet and a drop in any of them is final, while an
// accept ends only its own: this is how sublayers arbitrate (a block in any sublayer wins, a
// permit decides only within its sublayer). An untracked packet has no direction: it is not a
// reply, and so meets the filters.
std::string sublayerChainCommands(const std::string& table, const std::string& chain) {
  const std::string rules = "inet " + table + " " + chain;
  std::string commands = "add chain " + rules + "\nadd rule " + rules + " ct direction reply accept\nadd rule " +
                         rules +
                         " icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert,"
                         " nd-redirect, mld-listener-query, mld-listener-report, mld-listener-done,"
                         " mld2-listener-report } accept\n";
  for (const char* hook : {"output", "forward"}) {
    const std::string base = rules + "_" + hook;
    commands += "add chain " + base + " { type filter hook " + hook + " priority filter; policy accept; }\nadd rule " +
                base + " jump " + chain + "\n";
  }
  return commands;
}

}  // namespace platform
