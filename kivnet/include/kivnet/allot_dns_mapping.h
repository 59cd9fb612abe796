// The process-wide mapping from service domains to the servers behind them:
// kept fresh by the allocation method "allot.Allot" on a worker thread of its
// own, persisted in two cache files, and asked by the RPC proxy and the
// tunnel access client for the servers of their endpoints.
//
// Thread: the UI thread (start-up, connection controller), the RPC proxy's
// threads (getServerList) and the worker thread (sync passes). One lock,
// mutex_ (recursive), a leaf: nothing else is taken while it is held, and
// the allocation call runs without it. The worker's queue and counts are
// AllotWorkerState's; the wait after an allocation session that was lost is
// the back-off every session owner shares (ReconnectBackoff), kept by the
// worker alone.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "handles/scoped_handle.h"
#include "kivnet/allot_worker_state.h"
#include "kivnet/dns_cache_file.h"
#include "kivnet/library_log.h"
#include "kivnet/reconnect_backoff.h"
#include "kivnet/url_forms.h"

namespace kiv {

constexpr int64_t kAllotMinIntervalSec = 120;
constexpr int64_t kAllotUid = 10000;
constexpr int kAllotCallTimeoutMs = 10000;
// Longest server URL an allocation answer may yield (the URL buffer's size
// less its terminating zero); longer ones are skipped.
constexpr size_t kMaxServerUrlLength = 127;
// Bounds on resolving names through the mapping's own lists: lists that name
// each other, or fan out, must not recurse without end or grow without bound.
constexpr int kMaxResolveDepth = 8;
constexpr size_t kMaxResolvedUrls = 1024;

class AllotDnsMapping {
 public:
  // Made on first use and never destroyed, so that the worker thread, which
  // has no owner, never outlives it.
  static AllotDnsMapping& getInstance();

  // The process uses getInstance; tools and tests may make their own.
  AllotDnsMapping();
  // Stops a worker that runs on this instance first.
  ~AllotDnsMapping();
  AllotDnsMapping(const AllotDnsMapping&) = delete;
  AllotDnsMapping& operator=(const AllotDnsMapping&) = delete;

  // --- configuration, written by the library facade before anything runs ---

  std::string storePath_;   // directory of "/dns.cfg" and "/lastdns.cfg"
  std::string domainUrl_;   // the RPC access endpoint URL, asked for allocation servers
  std::string serviceKey_;  // the service's 32-byte X25519 public key

  // Recursive. The connection controller takes it (MutexLock) to write pinned_.
  const ScopedHandle mutex_;
  // Lists written by the application; getServerList returns them unchanged.
  ServerMapping pinned_;  // guarded by mutex_

  // --- entry points ---

  // The pinned list of the URL's key, else its mapped servers with names
  // resolved through the mapping and unindexed literal addresses left out.
  std::vector<std::string> getServerList(const std::string& url);
  // Queues a sync pass unless one is running.
  void syncAllot();
  // Makes the (shuffled) list the current servers of the RPC access domain.
  void overrideRpcServers(const std::vector<std::string>& list);
  void rebuildAddressIndex();
  // Reads both cache files (start-up, before the worker runs). A damaged file
  // is removed and counts as absent; it never ends the start-up.
  void loadCache();
  // Writes "/dns.cfg" from the current mapping, replacing the file whole.
  void saveCache();

  // The worker thread's procedure (argument: the instance); returns only
  // after stopWorker.
  static DWORD WINAPI workerThreadProc(LPVOID instance);

  // --- the worker's steps ---

  void workerLoop();
  // One sync pass: at most one per 120 s; asks each allocation endpoint in
  // turn until one answers. After a session that started and then ended
  // without an answer (closed, lost, timed out), the next one waits the
  // back-off.
  void doSyncAllot();
  bool requestAllot(const ParsedUrl& endpoint);
  // Caller holds mutex_.
  std::vector<std::string> resolve(const std::string& key);
  std::vector<ParsedUrl> resolveEndpoints(const std::string& url);

  // --- orderly shutdown, injection and inspection ---

  // Ends the worker after its current pass and waits for it (up to
  // `timeoutMs`); true when no worker runs any more.
  bool stopWorker(DWORD timeoutMs = 15000);
  // Both before the worker starts: wall-clock milliseconds since 1970 for the
  // 120 s rule and the back-off, and where the mapping's error lines go (the
  // debugger output by default).
  void setClock(std::function<uint64_t()> nowMs);
  void setLogCallback(LogLineCallback callback);

  struct State {
    ServerMapping current;
    ServerMapping last;
    std::set<std::string> addressIndex;
    std::set<std::string> domains;
    bool syncing = false;
    int64_t lastSyncTime = 0;
    uint64_t commandsHandled = 0;  // commands the worker has finished
    uint64_t passesRun = 0;        // passes that asked the endpoints
    int64_t queuedCommands = 0;
  };
  State snapshot();
  // Waits up to `timeoutMs` until the worker has finished `count` commands in
  // all; true when it has.
  bool waitCommandsHandled(uint64_t count, DWORD timeoutMs) const { return worker_.waitCommandsHandled(count, timeoutMs); }

 private:
  void resolveInto(const std::string& key, int depth, std::set<std::string>& path, std::vector<std::string>& out);
  void addLiteralUrls(const std::vector<std::string>& list);
  void readCacheFile(const std::string& path, ServerMapping& out);
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The allocation session came up, was lost, or answered.
  void sessionUp();
  void sessionLost(const ParsedUrl& endpoint);
  void sessionAnswered();
  // Waits out the back-off of the last loss, if any; true when the worker is
  // asked to stop meanwhile.
  bool waitOutLoss();

  const int64_t allotUid_ = kAllotUid;
  ServerMapping current_;               // guarded by mutex_
  ServerMapping last_;                  // guarded by mutex_
  std::set<std::string> addressIndex_;  // guarded by mutex_
  std::set<std::string> domains_;       // guarded by mutex_
  // Read without a lock: a stale read only queues one command too many.
  std::atomic<bool> syncing_{false};
  std::atomic<int64_t> lastSyncTime_{0};
  // Set before the worker starts, read-only after.
  std::function<uint64_t()> nowMs_;
  LogLineCallback logCallback_;
  AllotWorkerState worker_;
  // The worker's alone (a pass runs on one thread at a time).
  ReconnectBackoff backoff_;
  uint64_t lossAtMs_ = 0;
  uint64_t lossDelayMs_ = 0;  // 0: the next session need not wait
};

// How often a wait of the back-off looks at the clock.
constexpr DWORD kAllotBackoffPollMs = 100;

}  // namespace kiv
