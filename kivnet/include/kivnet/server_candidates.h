// The candidate servers of one service endpoint, shared in shape by the RPC
// proxy and the tunnel access client: the endpoint, the list a round tries
// (entries udp://host:port, host:port or host alone) and the list that the
// last change replaced. A round tries each entry on its own port and on the
// fallback port; a round in which all fail refreshes the list from the DNS
// mapping of the endpoint.
// Threads: the owner's application thread (endpoint, list) and its connect
// or login thread (rounds).
// Lock: mutex_, a leaf: the mapping and the attempts run without it. The
// owner's own lock may be held when it is taken.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kiv {

class AllotDnsMapping;

class ServerCandidates {
 public:
  using Attempt = std::function<bool(const std::string& host, int port)>;
  using Stopped = std::function<bool()>;
  using Log = std::function<void(const std::string& line)>;

  // `mapping` null: the process's mapping.
  void setEndpoint(const std::string& serverUrl, AllotDnsMapping* mapping);
  std::string serverUrl();
  // The list the next round starts from; the one it replaces becomes the last list.
  void setList(const std::vector<std::string>& list);
  std::vector<std::string> list();
  std::vector<std::string> lastList();

  // The list a new round tries: the current entries, else the endpoint's
  // mapping, else the endpoint itself.
  void prepareRound();
  // One round: `attempt` on each entry's port (else `defaultPort`), then on
  // `fallbackPort` unless that was the port; true at the first success.
  // Entries that name no usable UDP server are logged and skipped. Ends
  // early, false, once `stopped` holds.
  bool tryEach(int defaultPort, int fallbackPort, const Attempt& attempt, const Stopped& stopped, const Log& log);

  // The non-empty entries joined with ','.
  std::string joinServerList();
  // The endpoint's mapped servers joined with ','; the endpoint itself when
  // the mapping knows none.
  std::string mappedServerList();

 private:
  void refreshFromMapping();

  std::mutex mutex_;
  std::string serverUrl_;                    // guarded by mutex_
  AllotDnsMapping* mapping_ = nullptr;       // guarded by mutex_
  std::vector<std::string> serverList_;      // guarded by mutex_
  std::vector<std::string> lastServerList_;  // guarded by mutex_
};

}  // namespace kiv
