// What needs no network of its own: loading the filtering functions, the version test
// and the resolver cache flush. The block itself is tested in namespaces (netns/).
#include <windows.h>

#include <platform/dns_cache.h>
#include <platform/module_faults.h>

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "tunproxy/dns_block.h"
#include "tunproxy/dns_flush.h"
#include "tunproxy/windows_version.h"

namespace {

using DnsBlockTest = LogFixture;

TEST_F(DnsBlockTest, LoadingTheFilteringFunctions) {
  EXPECT_TRUE(wfp_init());
  EXPECT_TRUE(wfp_init());  // again is harmless
  // Each case hides a whole library or a single function from the loader. A missing library is
  // named in the log, while a missing function gives one common line.
  struct Case {
    const char* module;
    const char* function;  // none: the whole library is missing
    const char* line;
  } cases[] = {
      {"iphlpapi.dll", nullptr, "Can't load iphlpapi.dll"},
      {"fwpuclnt.dll", nullptr, "Can't load fwpuclnt.dll"},
      {"fwpuclnt.dll", "FwpmSubLayerDeleteByKey0", "Can't get address for all WFP-related procedures."},
      {"iphlpapi.dll", "ConvertInterfaceIndexToLuid", "Can't get address for all WFP-related procedures."},
  };
  for (const Case& c : cases) {
    if (c.function) {
      platform::hideModuleExport(c.module, c.function, true);
    } else {
      platform::hideModule(c.module, true);
    }
    EXPECT_FALSE(wfp_init()) << c.line;
    EXPECT_NE(log_text().find(std::string(c.line) + " tid:"), std::string::npos) << c.line;
    // Both kinds of hiding are undone before the next case, which would otherwise fail for the
    // wrong reason.
    platform::hideModule(c.module, false);
    if (c.function) platform::hideModuleExport(c.module, c.function, false);
  }
  // With everything visible again loading succeeds, so an earlier failure is not remembered.
  EXPECT_TRUE(wfp_init());
}

TEST_F(DnsBlockTest, UninitWithoutASessionOnlyLogs) {
  set_debug_level(15);
  // No session was opened, so there is no engine handle to close, and this still counts as
  // success.
  EXPECT_TRUE(wfp_uninit());
  EXPECT_EQ(wfp_engine_handle(), nullptr);
  EXPECT_NE(log_text().find("Uninitializing WFP"), std::string::npos);
}

TEST_F(DnsBlockTest, WindowsVersions) {
  struct Case {
    unsigned major, minor;
    // Versions newer than the last known one map to it, so 10.0 and 6.18 both give WIN8.
    int version;
  } cases[] = {{5, 1, WINXP}, {5, 2, WINXP}, {6, 0, WINVISTA}, {6, 1, WIN7}, {6, 2, WIN8}, {10, 0, WIN8}, {6, 18, WIN8}};
  for (const Case& c : cases) {
    EXPECT_EQ(windows_version_of(c.major, c.minor), c.version) << c.major << "." << c.minor;
  }
  // Has to come before the next call, which is the one meant to log. Version 5.0 is too old and
  // brings an error line, but the result is still WINXP.
  EXPECT_EQ(log_text(), "");
  EXPECT_EQ(windows_version_of(5, 0), WINXP);
  EXPECT_NE(log_text().find("Error: Windows version must be XP or greater."), std::string::npos);
  EXPECT_TRUE(version_at_least(6, 1, 6, 1));
  EXPECT_FALSE(version_at_least(6, 0, 6, 1));
  // The major number decides first: 7.0 is at least 6.1 although its minor number is smaller.
  EXPECT_TRUE(version_at_least(7, 0, 6, 1));
}

TEST_F(DnsBlockTest, TheResolverCacheIsFlushedThroughTheDnsClient) {
  // Comparing with the count at the start keeps the check independent of flushes made earlier in
  // the process.
  const unsigned long before = platform::dnsFlushCount();
  EXPECT_TRUE(dns_flush_resolver_cache());
  EXPECT_EQ(platform::dnsFlushCount(), before + 1);
  // Without the DNS client there is nothing to call.
  platform::hideModule("dnsapi", true);
  // A missing library is not reported as a failure; the unchanged count below shows that no flush
  // took place.
  EXPECT_TRUE(dns_flush_resolver_cache());
  platform::hideModule("dnsapi", false);
  EXPECT_EQ(platform::dnsFlushCount(), before + 1);
}

}  // namespace
