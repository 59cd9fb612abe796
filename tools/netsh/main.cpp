// netsh: the net shell commands the tunnel engine issues, carried out with rtnetlink.
// Prints "Ok." and exits with 0 on success; prints why and exits with 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "netlink_ops.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  netsh::Command command;
  std::string error;
  if (!netsh::parseCommand(words, &command, &error) || !netsh::execute(command, &error)) {
    fprintf(stderr, "netsh: %s\n", error.c_str());
    return 1;
  }
  puts("Ok.");
  return 0;
}
