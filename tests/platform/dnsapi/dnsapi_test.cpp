/*
 * Tests DnsFlushResolverCache against a make-believe system: a temporary root for the probe to
 * look in, and scripts at the front of PATH that log their calls. A test builds its system with
 * tool() and socketAt(), flushes, and compares the log that calls() returns. PATH and the probe
 * root belong to the whole process, so TearDown puts both back.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <windows.h>
#include <windns.h>

#include <platform/dns_cache.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A root with a resolver's control socket in it, and a PATH whose resolvectl and nscd
// record how they were called.
class ResolverCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dnsapi-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(system(("mkdir -p " + root_ + "/bin " + root_ + "/run/systemd/resolve " + root_ + "/var/run/nscd").c_str()), 0);
    oldPath_ = getenv("PATH");
    setenv("PATH", (root_ + "/bin:" + oldPath_).c_str(), 1);
    platform::setDnsCacheProbeRoot(root_.c_str());
  }

  void TearDown() override {
    platform::setDnsCacheProbeRoot(nullptr);
    // PATH must be back before the rm below, as a test may have left it pointing nowhere.
    setenv("PATH", oldPath_.c_str(), 1);
    for (int fd : sockets_) close(fd);
    EXPECT_EQ(system(("rm -rf '" + root_ + "'").c_str()), 0);
  }

  void tool(const std::string& name, int exitCode) {
    const std::string path = root_ + "/bin/" + name;
    // The shell fills in $* when the script runs, so a call appends a line such as "resolvectl
    // flush-caches".
    std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> " << root_ << "/calls\nexit " << exitCode << "\n";
    chmod(path.c_str(), 0755);
  }

  void socketAt(const std::string& relative) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = root_ + "/" + relative;
    // sun_path is a short fixed array, and this check keeps the copy below inside it.
    ASSERT_LT(path.size(), sizeof(addr.sun_path));
    strcpy(addr.sun_path, path.c_str());
    // bind() alone creates the socket file; nothing listens on it.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    sockets_.push_back(fd);
  }

  std::string calls() {
    // With no log file the text stays empty, which means that no tool was called.
    std::ifstream in(root_ + "/calls");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string root_;
  std::string oldPath_;
  std::vector<int> sockets_;
};

TEST_F(ResolverCacheTest, WithNoCacheRunningThereIsNothingToFlush) {
  tool("resolvectl", 0);
  // The count runs on through the whole process, so only the difference is checked.
  const unsigned long before = platform::dnsFlushCount();
  EXPECT_TRUE(DnsFlushResolverCache());
  EXPECT_EQ(platform::dnsFlushCount(), before + 1);
  EXPECT_EQ(calls(), "");
}

TEST_F(ResolverCacheTest, EachRunningCacheIsFlushed) {
  tool("resolvectl", 0);
  tool("nscd", 0);
  socketAt("run/systemd/resolve/io.systemd.Resolve");
  EXPECT_TRUE(DnsFlushResolverCache());
  EXPECT_EQ(calls(), "resolvectl flush-caches\n");
  socketAt("var/run/nscd/socket");
  EXPECT_TRUE(DnsFlushResolverCache());
  // The log is not cleared between flushes, so the first flush's line is still in front.
  EXPECT_EQ(calls(), "resolvectl flush-caches\nresolvectl flush-caches\nnscd --invalidate=hosts\n");
}

TEST_F(ResolverCacheTest, AFlushThatFailsIsReported) {
  tool("resolvectl", 1);
  socketAt("run/systemd/resolve/io.systemd.Resolve");
  SetLastError(0);
  EXPECT_FALSE(DnsFlushResolverCache());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  // A cache whose tool is missing cannot be flushed either.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(DnsFlushResolverCache());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
