/*
 * Answers which server URLs stand behind a domain URL, out of two generations of mapping under one
 * mutex: current_ first, then last_. A list may name other lists, so a lookup expands names
 * recursively and passes on an address entry only if addressIndex_ holds it. Code that changes the
 * maps therefore has to refresh that index under the same lock. A sync is only queued here; the
 * worker thread fetches the new mapping.
 */
#include "kivnet/allot_dns_mapping.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "kivnet/clock.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/server_list.h"

namespace kiv {

AllotDnsMapping& AllotDnsMapping::getInstance() {
  static AllotDnsMapping* instance = new AllotDnsMapping();  // never destroyed: its ownerless worker may run past static destruction
  return *instance;
}

// A Win32 mutex can be taken again by the thread that owns it. requestAllot relies on this when it
// calls rebuildAddressIndex and saveCache with the lock held.
AllotDnsMapping::AllotDnsMapping()
    : mutex_(CreateMutexW(nullptr, FALSE, nullptr)), nowMs_([] { return nowMicros() / 1000; }) {
  if (!mutex_) throw std::runtime_error("AllotDnsMapping: cannot create its mutex");
}

AllotDnsMapping::~AllotDnsMapping() { stopWorker(INFINITE); }

void AllotDnsMapping::setClock(std::function<uint64_t()> nowMs) { nowMs_ = std::move(nowMs); }

void AllotDnsMapping::setLogCallback(LogLineCallback callback) { logCallback_ = std::move(callback); }

// Text past 2047 characters is cut. The finished text goes on as an argument, not as a format, so
// a percent sign in a URL is not interpreted.
void AllotDnsMapping::log(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  emitLogLine(logCallback_, "[AllotDnsMapping] %s", text);
}

// A pinned list wins and is returned as it stands, without expansion or the addressIndex_ check.
std::vector<std::string> AllotDnsMapping::getServerList(const std::string& url) {
  std::string key = stripPortAndPath(url);
  MutexLock lock(mutex_);
  auto pinned = pinned_.find(key);
  if (pinned != pinned_.end()) return pinned->second;
  return resolve(key);
}

std::vector<std::string> AllotDnsMapping::resolve(const std::string& key) {
  std::vector<std::string> out;
  std::set<std::string> path;
  resolveInto(key, 0, path, out);
  return out;
}

// The caller holds mutex_. `path` holds the keys being expanded right now, and `out` is shared by
// all levels, so kMaxResolvedUrls bounds the whole result and not each list.
void AllotDnsMapping::resolveInto(const std::string& key, int depth, std::set<std::string>& path,
                                  std::vector<std::string>& out) {
  auto found = current_.find(key);
  if (found == current_.end()) {
    found = last_.find(key);
    if (found == last_.end()) return;
  }
  path.insert(key);
  for (const std::string& url : found->second) {
    if (out.size() >= kMaxResolvedUrls) break;
    ParsedUrl parsed;
    parseUrl(parsed, url);
    if (isLiteralHost(parsed.host)) {
      if (addressIndex_.count(url) != 0) out.push_back(url);
      continue;
    }
    std::string nameKey = stripPortAndPath(url);
    size_t before = out.size();
    if (depth + 1 < kMaxResolveDepth && path.count(nameKey) == 0) {
      resolveInto(nameKey, depth + 1, path, out);
    } else {
      log("resolve: %s names itself or nests deeper than %d lists; kept as it is", url.c_str(), kMaxResolveDepth);
    }
    // A name that expanded to nothing stays in the result itself, so the caller still has
    // something to connect to.
    if (out.size() == before) out.push_back(url);
  }
  // Only a cycle is barred: once this key is done, a sibling entry may expand it again.
  path.erase(key);
}

std::vector<ParsedUrl> AllotDnsMapping::resolveEndpoints(const std::string& url) {
  std::vector<ParsedUrl> endpoints;
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return endpoints;
  size_t pathStart = url.find('/', schemeEnd + 3);
  std::string pathText = pathStart == std::string::npos ? std::string() : url.substr(pathStart);
  std::vector<std::string> servers;
  {
    MutexLock lock(mutex_);
    servers = resolve(stripPortAndPath(url));
  }
  for (const std::string& server : servers) {
    ParsedUrl parsed;
    parseUrl(parsed, server + pathText);
    endpoints.push_back(parsed);
  }
  return endpoints;
}

// The flag is set by the worker, not here, so several requests may queue up before a pass starts;
// the minimum interval in doSyncAllot makes the surplus ones return early.
void AllotDnsMapping::syncAllot() {
  if (syncing_.load()) return;
  if (!worker_.queue("syncAllot")) log("syncAllot: the command queue is full; the request is dropped");
}

void AllotDnsMapping::overrideRpcServers(const std::vector<std::string>& list) {
  std::vector<std::string> shuffled = list;
  shuffleServerList(shuffled);
  MutexLock lock(mutex_);
  std::string key = stripPortAndPath(domainUrl_);
  size_t schemeEnd = key.find("://");
  if (schemeEnd != std::string::npos) domains_.insert(key.substr(schemeEnd + 3));
  current_[key] = shuffled;
  addLiteralUrls(shuffled);
}

void AllotDnsMapping::rebuildAddressIndex() {
  MutexLock lock(mutex_);
  addressIndex_.clear();
  if (current_.empty()) return;
  for (auto& entry : current_) {
    shuffleServerList(entry.second);
    addLiteralUrls(entry.second);
  }
  for (auto& entry : last_) {
    shuffleServerList(entry.second);
    addLiteralUrls(entry.second);
  }
}

// Only adds, so entries of replaced lists stay until rebuildAddressIndex clears the set. The
// caller holds mutex_.
void AllotDnsMapping::addLiteralUrls(const std::vector<std::string>& list) {
  for (const std::string& url : list) {
    ParsedUrl parsed;
    parseUrl(parsed, url);
    if (isLiteralHost(parsed.host)) addressIndex_.insert(url);
  }
}

// The maps are copied under one lock and agree with each other; the flag and counters are read
// afterwards and may be slightly newer.
AllotDnsMapping::State AllotDnsMapping::snapshot() {
  State state;
  {
    MutexLock lock(mutex_);
    state.current = current_;
    state.last = last_;
    state.addressIndex = addressIndex_;
    state.domains = domains_;
  }
  state.syncing = syncing_.load();
  state.lastSyncTime = lastSyncTime_.load();
  state.commandsHandled = worker_.commandsHandled();
  state.passesRun = worker_.passesRun();
  state.queuedCommands = worker_.queued();
  return state;
}

}  // namespace kiv
