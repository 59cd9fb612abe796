// Runs a test inside a network namespace of its own: the calling thread
// leaves for a fresh namespace and returns in TearDown, and the namespace,
// with every link and route the test made, goes away with it.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace netns {

// Output of a shell command run inside the current namespace.
inline std::string run(const std::string& command, int* exit_code = nullptr) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    if (exit_code != nullptr) *exit_code = -1;
    return output;
  }
  char chunk[512];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
    output.append(chunk, n);
  }
  const int status = pclose(pipe);
  if (exit_code != nullptr) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// Runs a set-up command and fails the test when it does not succeed.
inline void must(const std::string& command) {
  int code = 0;
  const std::string output = run(command, &code);
  ASSERT_EQ(code, 0) << command << ": " << output;
}

// A link with carrier that stands for an adapter: one end of a veth pair whose
// other end, NAME + "p", is up as well.
inline void add_link(const std::string& name, const std::string& mac = "") {
  must("ip link add " + name + (mac.empty() ? "" : " address " + mac) + " type veth peer name " + name + "p");
  must("ip link set " + name + " up && ip link set " + name + "p up");
}

class NetnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) {
      GTEST_SKIP() << "cannot open this process's network namespace: " << strerror(errno);
    }
    if (unshare(CLONE_NEWNET) != 0) {
      const int error = errno;
      close(original_);
      original_ = -1;
      GTEST_SKIP() << "this machine cannot make a network namespace (root needed): " << strerror(error);
    }
    int code = 0;
    run("ip link set lo up", &code);
    if (code != 0) {
      GTEST_SKIP() << "the ip tool (iproute2) is missing";
    }
    const std::string output = run("ip link add probe0 type veth peer name probe1 && ip link del probe0", &code);
    if (code != 0) {
      GTEST_SKIP() << "this machine cannot make veth links: " << output;
    }
  }

  void TearDown() override {
    if (original_ >= 0) {
      setns(original_, CLONE_NEWNET);
      close(original_);
      original_ = -1;
    }
  }

 private:
  int original_ = -1;
};

}  // namespace netns
