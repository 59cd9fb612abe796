// The client and service namespaces of scripts/app_netns with the service running in its
// namespace; the calling thread (the test's UI thread) moves into the client namespace, so
// that everything the application starts from it lives there.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace apptest {

class ServiceNamespaces {
 public:
  ServiceNamespaces() = default;
  ~ServiceNamespaces() { down(); }

  // False, with the reason, when this machine cannot provide them (not root, no TUN, tools
  // missing); a test then skips.
  bool up(std::string* reason);
  // Back to the original namespace; stops the service and keeps what it printed.
  void down();

  // The service killed as a crash ends it (nothing is told to its clients), and started again
  // in its namespace; false with the reason when it does not start.
  void killService();
  bool startService(std::string* reason);

  const std::string& name() const { return name_; }
  // A command for the service namespace.
  std::string inService(const std::string& command) const;
  // What the service printed when it stopped (its counters).
  const std::string& serviceOutput() const { return output_; }
  const std::string& scratch() const { return scratch_; }

 private:
  std::string name_;
  std::string scratch_;
  std::string output_;
  pid_t service_ = -1;
  int starts_ = 0;
  std::string outFile_;
  int original_ = -1;
  bool made_ = false;
};

// Output and exit code of a shell command run in the calling thread's namespace.
std::string run(const std::string& command, int* exitCode = nullptr);

// The routes, rules, addresses and filter tables of the calling thread's namespace.
std::string networkState();

int threadCount();
// The targets of the process's open descriptors ("socket:[123]", "/dev/net/tun", ...).
std::multiset<std::string> openDescriptors();
// Inodes of the netlink sockets of the process's namespace.
std::set<std::string> netlinkSocketInodes();

}  // namespace apptest
