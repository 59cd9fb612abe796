// The net shell commands the tunnel engine issues, read from the words of a command line.
#pragma once

#include <string>
#include <vector>

namespace netsh {

enum class Action {
  AddRoute6,
  DeleteRoute6,
  SetAddress6,
  DeleteAddress6,
  SetAddress4,  // replaces the interface's IPv4 addresses with one
  ServerList,   // DNS and WINS server lists: refused, Linux keeps none per interface
};

struct Command {
  Action action;
  std::string interface;  // a name, an alias, or an index
  std::string prefix;     // routes: network/length
  std::string nexthop;    // routes: optional
  std::string address;
  int prefixLength = 0;  // SetAddress4: from the mask
};

// Words after the program name, keywords in any case; a value may also be written as
// key=value (interface=, prefix=, nexthop=, address=, mask=, store=). Returns false with
// a message for anything else.
bool parseCommand(const std::vector<std::string>& words, Command* command, std::string* error);

// The prefix length of a contiguous dotted IPv4 mask, -1 for any other text.
int maskPrefixLength(const std::string& mask);

}  // namespace netsh
