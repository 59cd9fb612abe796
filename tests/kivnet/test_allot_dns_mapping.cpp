// The DNS mapping without a network: resolution, the address index, pinned
// lists, the cache files at start-up and the 120-second rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/dns_cache_file.h"
#include "kivnet/mutex_lock.h"
#include "temp_dir.h"

namespace {

using kiv::AllotDnsMapping;
using kiv::ServerMapping;
using List = std::vector<std::string>;

// Works on its own copy, so the caller's list keeps its order. Tests use it wherever the shuffle
// at load makes the order unpredictable.
List sorted(List list) {
  std::sort(list.begin(), list.end());
  return list;
}

// Loads `current` and `last` the way start-up does: through the cache files.
void loadMappings(AllotDnsMapping& mapping, const kivtest::TempDir& dir, const ServerMapping& current,
                  const ServerMapping& last) {
  // The folder must be set before loadCache, which looks there for both files. An empty mapping
  // writes no file at all, so that side of the load meets a missing file, not an empty one.
  mapping.storePath_ = dir.path();
  if (!current.empty()) kivtest::writeBytes(dir.file("dns.cfg"), kiv::encodeDnsCache(current));
  if (!last.empty()) kivtest::writeBytes(dir.file("lastdns.cfg"), kiv::encodeDnsCache(last));
  mapping.loadCache();
}

TEST(AllotDnsMapping, NamesResolveThroughTheirOwnListsAndUnknownNamesStay) {
  kivtest::TempDir dir;
  AllotDnsMapping mapping;
  loadMappings(mapping, dir,
               {{"udp://svc.example", {"udp://10.0.0.1:443", "udp://edge.example:443", "udp://ghost.example:443"}},
                {"udp://edge.example", {"udp://10.0.0.2:443", "udp://10.0.0.3:443"}}},
               {});
  List servers = mapping.getServerList("udp://svc.example:443/path");
  // The order inside each list is shuffled at load; names expand in place.
  ASSERT_EQ(servers.size(), 4u);
  // The literal address gives one entry, edge.example is replaced by its two, and ghost.example,
  // which has no list, stays as a name: 1 + 2 + 1 = 4.
  EXPECT_EQ(sorted(servers), sorted({"udp://10.0.0.1:443", "udp://10.0.0.2:443", "udp://10.0.0.3:443",
                                     "udp://ghost.example:443"}));
  // A name without a list is kept only inside another list. Asked for directly, it gives an empty
  // result.
  EXPECT_TRUE(mapping.getServerList("udp://unknown.example:443").empty());
}

TEST(AllotDnsMapping, PinnedListsComeBackExactlyAsWritten) {
  AllotDnsMapping mapping;
  List pinned{"udp://name.example:443", "udp://192.0.2.9:443"};
  {
    // The test writes the field directly, so it takes the mapping's lock itself. The block
    // releases it before the lookup.
    kiv::MutexLock lock(mapping.mutex_);
    // The key is the stripped form, without port or path, so the lookup with ":443" below still
    // matches it.
    mapping.pinned_[kiv::stripPortAndPath("udp://access.example:443")] = pinned;
  }
  // Compared without sorting: a pinned list is neither shuffled nor expanded, and name.example
  // stays a name.
  EXPECT_EQ(mapping.getServerList("udp://access.example:443"), pinned);
}

TEST(AllotDnsMapping, ListsThatNameEachOtherStopAtTheirOwnNames) {
  kivtest::TempDir dir;
  AllotDnsMapping mapping;
  std::vector<std::string> lines;
  mapping.setLogCallback([&lines](const std::string& line) { lines.push_back(line); });
  loadMappings(mapping, dir,
               {{"udp://a.example", {"udp://b.example:1", "udp://10.0.0.1:1"}},
                {"udp://b.example", {"udp://a.example:1", "udp://b.example:1"}}},
               {});
  List servers = mapping.getServerList("udp://a.example");
  // Expanding b.example inside a.example's list meets "a.example:1" and "b.example:1", both
  // already being expanded. Each is kept as a name instead of being entered again, which would
  // never end.
  EXPECT_EQ(sorted(servers), sorted({"udp://a.example:1", "udp://b.example:1", "udp://10.0.0.1:1"}));
  // Two lines for two names at which the expansion stopped.
  EXPECT_EQ(lines.size(), 2u);
}

TEST(AllotDnsMapping, ALastListIsUsedOnlyForAddressesTheIndexHolds) {
  kivtest::TempDir dir;
  AllotDnsMapping mapping;
  // With no current mapping nothing is indexed, so the last list's literal
  // addresses are left out while its names stay.
  loadMappings(mapping, dir, {}, {{"udp://svc.example", {"udp://10.0.0.1:443", "udp://name.example:443"}}});
  EXPECT_EQ(mapping.getServerList("udp://svc.example"), List{"udp://name.example:443"});
  EXPECT_TRUE(mapping.snapshot().addressIndex.empty());

  // The domain comes first because overrideRpcServers files its list under it.
  mapping.domainUrl_ = "udp://rpc.example:443";
  mapping.overrideRpcServers({"udp://192.0.2.1:443"});
  mapping.rebuildAddressIndex();
  EXPECT_EQ(sorted(mapping.getServerList("udp://svc.example")), sorted({"udp://10.0.0.1:443", "udp://name.example:443"}));
}

TEST(AllotDnsMapping, OverrideRpcServersReplacesTheCachedListAndNamesTheDomain) {
  kivtest::TempDir dir;
  AllotDnsMapping mapping;
  mapping.domainUrl_ = "udp://rpc.example:443";
  loadMappings(mapping, dir, {{"udp://rpc.example", {"udp://10.9.9.9:443"}}}, {});
  List fixed{"udp://192.0.2.1:443", "udp://192.0.2.2:443", "udp://192.0.2.3:443"};
  mapping.overrideRpcServers(fixed);
  EXPECT_EQ(sorted(mapping.getServerList("udp://rpc.example:443")), sorted(fixed));
  AllotDnsMapping::State state = mapping.snapshot();
  // The domain is held as a bare host, without scheme or port.
  EXPECT_EQ(state.domains, std::set<std::string>{"rpc.example"});
  // No rebuildAddressIndex call comes before this, so the override has to index its own addresses.
  for (const std::string& url : fixed) EXPECT_EQ(state.addressIndex.count(url), 1u) << url;
}

TEST(AllotDnsMapping, CacheRoundTripsThroughSaveAndLoad) {
  kivtest::TempDir dir;
  ServerMapping written{{"udp://rpc.example", {"udp://10.0.0.1:443"}}, {"tcp://rpc.example", {"tcp://10.0.0.1:80"}}};
  {
    AllotDnsMapping first;
    loadMappings(first, dir, written, {});
    // Emptying the file leaves the mapping in memory as the only source for what the saves write.
    kivtest::writeBytes(dir.file("dns.cfg"), "");
    first.saveCache();
    first.saveCache();  // over the file the first save made
  }
  // A finished save must leave no temporary file beside the real one.
  EXPECT_FALSE(kivtest::fileExists(dir.file("dns.cfg.tmp")));
  AllotDnsMapping second;
  second.storePath_ = dir.path();
  second.loadCache();
  AllotDnsMapping::State state = second.snapshot();
  // Whole lists can be compared unsorted here because each holds one entry, which a shuffle cannot
  // change.
  EXPECT_EQ(state.current, written);
  // A sound current file queues no sync on load.
  EXPECT_EQ(state.queuedCommands, 0);
}

TEST(AllotDnsMapping, SavingAnEmptyMappingLeavesTheFileAlone) {
  kivtest::TempDir dir;
  kivtest::writeBytes(dir.file("dns.cfg"), "previous");
  AllotDnsMapping mapping;
  mapping.storePath_ = dir.path();
  // loadCache is not called first: "previous" is no valid cache, and a load would remove it before
  // the save could be tested.
  mapping.saveCache();
  EXPECT_EQ(kivtest::readBytes(dir.file("dns.cfg")), "previous");
}

// A damaged current file is removed and a sync is queued; a sound last file
// is still taken (each file stands on its own).
TEST(AllotDnsMapping, DamagedCacheFilesAreRemovedAndTheOtherFileStillLoads) {
  ServerMapping last{{"udp://svc.example", {"udp://name.example:443"}}};
  // Well formed, but past the cap: refused without being read whole.
  ServerMapping huge{{"udp://svc.example", List(kiv::kMaxDnsCacheFileBytes / 16, "udp://203.0.113.7:443")}};
  const std::pair<const char*, std::string> damage[] = {
      {"oversized", kiv::encodeDnsCache(huge)},
      {"truncated", kiv::encodeDnsCache(last).substr(0, 20)},
      {"tiny", std::string("\x01\x02\x03", 3)},
      {"garbage", std::string(4096, '\xA5')},
  };
  // Each case gets a new folder and mapping, since the load deletes the damaged file and queues a
  // command that would spoil the next count.
  for (const auto& d : damage) {
    kivtest::TempDir dir;
    kivtest::writeBytes(dir.file("dns.cfg"), d.second);
    kivtest::writeBytes(dir.file("lastdns.cfg"), kiv::encodeDnsCache(last));
    AllotDnsMapping mapping;
    std::vector<std::string> lines;
    mapping.setLogCallback([&lines](const std::string& line) { lines.push_back(line); });
    mapping.storePath_ = dir.path();
    // Damage has to be handled inside loadCache; an exception here would stop start-up.
    ASSERT_NO_THROW(mapping.loadCache()) << d.first;
    EXPECT_FALSE(kivtest::fileExists(dir.file("dns.cfg"))) << d.first;
    AllotDnsMapping::State state = mapping.snapshot();
    EXPECT_EQ(state.last, last) << d.first;
    // No worker runs in this test, so the queued sync stays countable.
    EXPECT_EQ(state.queuedCommands, 1) << d.first;
    // One line for the damaged file and none for the sound one.
    ASSERT_EQ(lines.size(), 1u) << d.first;
    EXPECT_NE(lines[0].find("[AllotDnsMapping]"), std::string::npos);
  }
}

// A mapping that would make a file the next start refuses is not saved.
TEST(AllotDnsMapping, AMappingPastTheCapIsNotSaved) {
  kivtest::TempDir dir;
  kivtest::writeBytes(dir.file("dns.cfg"), "previous");
  AllotDnsMapping mapping;
  std::vector<std::string> lines;
  mapping.setLogCallback([&lines](const std::string& line) { lines.push_back(line); });
  mapping.storePath_ = dir.path();
  mapping.domainUrl_ = "udp://rpc.example:443";
  // The URL has 21 characters, so a sixteenth of the cap in copies comes to about 1.3 times the
  // cap. This relies on the override keeping duplicates.
  mapping.overrideRpcServers(List(kiv::kMaxDnsCacheFileBytes / 16, "udp://203.0.113.7:443"));
  mapping.saveCache();
  // Comparing inside EXPECT_TRUE keeps a failure from printing the whole oversized file.
  EXPECT_TRUE(kivtest::readBytes(dir.file("dns.cfg")) == "previous") << "the file was replaced";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("more than a cache file may hold"), std::string::npos);
}

TEST(AllotDnsMapping, ADamagedLastFileDoesNotTakeTheCurrentMappingWithIt) {
  kivtest::TempDir dir;
  ServerMapping current{{"udp://rpc.example", {"udp://10.0.0.1:443"}}};
  kivtest::writeBytes(dir.file("dns.cfg"), kiv::encodeDnsCache(current));
  kivtest::writeBytes(dir.file("lastdns.cfg"), std::string(100, 'z'));
  AllotDnsMapping mapping;
  mapping.setLogCallback([](const std::string&) {});
  mapping.storePath_ = dir.path();
  mapping.loadCache();
  EXPECT_FALSE(kivtest::fileExists(dir.file("lastdns.cfg")));
  EXPECT_EQ(mapping.snapshot().current, current);
  EXPECT_EQ(mapping.getServerList("udp://rpc.example"), List{"udp://10.0.0.1:443"});
}

// A pass that finds no endpoint still clears syncing_, and the 120 s rule
// skips a second pass; the clock is the test's.
TEST(AllotDnsMapping, PassesRespectTheIntervalAndNeverLeaveSyncingSet) {
  AllotDnsMapping mapping;
  mapping.setLogCallback([](const std::string&) {});
  int64_t now = 1700000000;
  // The clock gives milliseconds, while lastSyncTime is compared in seconds. The lambda holds a
  // reference, so changing now moves the mapping's time.
  mapping.setClock([&now] { return uint64_t(now) * 1000; });
  mapping.domainUrl_ = "udp://rpc.example:443";

  // Called directly, the pass runs on this thread and is over on return. Without a server list it
  // still counts as run and still sets lastSyncTime.
  mapping.doSyncAllot();
  EXPECT_EQ(mapping.snapshot().passesRun, 1u);
  EXPECT_FALSE(mapping.snapshot().syncing);
  EXPECT_EQ(mapping.snapshot().lastSyncTime, now);

  // 119 seconds is still inside the interval; one more makes exactly 120, which already allows a
  // pass.
  now += 119;
  mapping.doSyncAllot();
  EXPECT_EQ(mapping.snapshot().passesRun, 1u);
  now += 1;
  mapping.doSyncAllot();
  EXPECT_EQ(mapping.snapshot().passesRun, 2u);
  // A clock that stepped back counts as a new interval.
  now -= 1000;
  // The time is now 1000 seconds before the last pass. A bare "less than 120 elapsed" test would
  // skip passes until the clock caught up.
  mapping.doSyncAllot();
  EXPECT_EQ(mapping.snapshot().passesRun, 3u);
}

TEST(AllotDnsMapping, TwoRequestsBeforeTheWorkerRunsGiveOnePassAndOneSkip) {
  AllotDnsMapping mapping;
  mapping.setLogCallback([](const std::string&) {});
  int64_t now = 1700000000;
  mapping.setClock([&now] { return uint64_t(now) * 1000; });
  mapping.domainUrl_ = "udp://rpc.example:443";
  // Both requests are queued before the thread exists, so the count of 2 below cannot race with
  // the worker.
  mapping.syncAllot();
  mapping.syncAllot();
  EXPECT_EQ(mapping.snapshot().queuedCommands, 2);
  HANDLE worker = CreateThread(nullptr, 0, AllotDnsMapping::workerThreadProc, &mapping, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  // A skipped command counts as handled too. The clock stands still, so the second comes 0 seconds
  // after the first and is skipped.
  ASSERT_TRUE(mapping.waitCommandsHandled(2, 5000));
  EXPECT_EQ(mapping.snapshot().passesRun, 1u);
  EXPECT_TRUE(mapping.stopWorker());
  // The worker uses mapping and now, both on this stack, so it must have ended before the test
  // returns.
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
}

}  // namespace

namespace {

// A link or a pipe at either cache file (planted by someone who could write the folder) is
// neither followed nor waited on: it is named in the log and left alone, and the other file
// still loads; the next save puts a regular file in the link's place, its target untouched.
TEST(AllotDnsMapping, ALinkOrAPipeAtACacheFileIsNeitherFollowedNorWaitedOn) {
  const ServerMapping good{{"udp://rpc.example", {"udp://10.0.0.1:443"}}};
  for (const char* planted : {"dns.cfg", "lastdns.cfg"}) {
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(std::string(planted) + (pipe ? " pipe" : " link"));
      kivtest::TempDir dir;
      const std::string other = std::string(planted) == "dns.cfg" ? "lastdns.cfg" : "dns.cfg";
      kivtest::writeBytes(dir.file(other), kiv::encodeDnsCache(good));
      const std::string target = dir.file("target");
      // The target is a valid cache, so following the link would load it without complaint and
      // show up in the mapping checked below.
      kivtest::writeBytes(target, kiv::encodeDnsCache(good));
      if (pipe) {
        // Opening a pipe for reading normally blocks until a writer comes, and none does here, so
        // a plain open would hang the test.
        ASSERT_EQ(mkfifo(dir.file(planted).c_str(), 0600), 0);
      } else {
        ASSERT_EQ(symlink(target.c_str(), dir.file(planted).c_str()), 0);
      }
      AllotDnsMapping mapping;
      std::vector<std::string> lines;
      mapping.setLogCallback([&lines](const std::string& line) { lines.push_back(line); });
      mapping.storePath_ = dir.path();
      mapping.loadCache();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(dir.file(planted) + " is a link or not a regular file; it is not read"),
                std::string::npos)
          << lines[0];
      const AllotDnsMapping::State state = mapping.snapshot();
      EXPECT_EQ(other == "dns.cfg" ? state.current : state.last, good);
      EXPECT_TRUE(other == "dns.cfg" ? state.last.empty() : state.current.empty()) << "nothing read through it";
      struct stat st;
      // lstat looks at the entry itself; stat would follow the link and report the target.
      ASSERT_EQ(lstat(dir.file(planted).c_str(), &st), 0);
      EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << "left where it is";
      if (std::string(planted) == "dns.cfg" && !pipe) {
        mapping.domainUrl_ = "udp://rpc.example:443";
        // The current mapping is empty because dns.cfg was not read, and an empty mapping is not
        // saved. The override gives the save something to write.
        mapping.overrideRpcServers({"udp://10.0.0.9:443"});
        mapping.saveCache();
        ASSERT_EQ(lstat(dir.file(planted).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the save replaces the link, not its target";
        EXPECT_EQ(kivtest::readBytes(target), kiv::encodeDnsCache(good));
      }
    }
  }
}

}  // namespace
