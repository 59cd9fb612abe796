/*
 * Keeps the list of servers to try and walks through it until one attempt succeeds. prepareRound()
 * fills the list from the set one, the DNS mapping or the server URL; tryEach() then offers each
 * entry to the caller's attempt function and, if all fail, refreshes the list from the mapping for
 * the next round. mutex_ is not recursive, so the methods release it before calling one another.
 */
#include "kivnet/server_candidates.h"

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/server_list.h"
#include "kivnet/split_string.h"

namespace kiv {

namespace {

const char kUdpPrefix[] = "udp://";

std::vector<std::string> splitList(const std::string& joined) {
  std::vector<std::string> list;
  splitString(joined, ',', list);
  return list;
}

}  // namespace

void ServerCandidates::setEndpoint(const std::string& serverUrl, AllotDnsMapping* mapping) {
  std::lock_guard<std::mutex> lock(mutex_);
  serverUrl_ = serverUrl;
  mapping_ = mapping;
}

std::string ServerCandidates::serverUrl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return serverUrl_;
}

void ServerCandidates::setList(const std::vector<std::string>& list) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastServerList_ = serverList_;
  serverList_ = list;
}

std::vector<std::string> ServerCandidates::list() {
  std::lock_guard<std::mutex> lock(mutex_);
  return serverList_;
}

std::vector<std::string> ServerCandidates::lastList() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastServerList_;
}

std::string ServerCandidates::joinServerList() {
  std::lock_guard<std::mutex> lock(mutex_);
  return joinNonEmpty(serverList_);
}

std::string ServerCandidates::mappedServerList() {
  std::string url;
  AllotDnsMapping* mapping;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    url = serverUrl_;
    mapping = mapping_;
  }
  std::string key = url.compare(0, sizeof(kUdpPrefix) - 1, kUdpPrefix) == 0 ? url : kUdpPrefix + url;
  AllotDnsMapping& source = mapping != nullptr ? *mapping : AllotDnsMapping::getInstance();
  std::string joined = joinNonEmpty(source.getServerList(key));
  // An empty mapping falls back to the URL itself as the only candidate.
  return joined.empty() ? url : joined;
}

void ServerCandidates::prepareRound() {
  std::string candidates = joinServerList();
  if (candidates.empty()) candidates = mappedServerList();
  if (candidates.empty()) candidates = serverUrl();
  std::lock_guard<std::mutex> lock(mutex_);
  serverList_ = splitList(candidates);
}

bool ServerCandidates::tryEach(int defaultPort, int fallbackPort, const Attempt& attempt, const Stopped& stopped,
                               const Log& log) {
  // Walks a copy, so a list set during an attempt takes effect only in the next round.
  for (const std::string& entry : list()) {
    if (stopped()) return false;
    std::string host;
    // Set anew for each entry, because parseHostPort() leaves it alone when the entry names no
    // port.
    int port = defaultPort;
    if (!parseHostPort(entry, host, port)) {
      log("candidate \"" + entry + "\" is not a UDP server; skipped");
      continue;
    }
    // An entry whose port is unusable is still tried on the fallback port.
    if (port <= 0 || port > 65535)
      log(host + " has no usable port (" + std::to_string(port) + ")");
    else if (attempt(host, port))
      return true;
    // For "a:70000" the parsed port is 0, so this is the only attempt; a port equal to the
    // fallback is not tried twice.
    if (port != fallbackPort && !stopped() && attempt(host, fallbackPort)) return true;
  }
  if (!stopped()) refreshFromMapping();
  return false;
}

void ServerCandidates::refreshFromMapping() {
  std::vector<std::string> fresh = splitList(mappedServerList());
  std::lock_guard<std::mutex> lock(mutex_);
  // An unchanged list is not stored again, so lastServerList_ keeps the list that really came
  // before.
  if (sameServerList(fresh, serverList_)) return;
  lastServerList_ = serverList_;
  serverList_ = fresh;
}

}  // namespace kiv
