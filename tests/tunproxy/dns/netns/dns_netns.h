// The scene of the DNS block tests, inside the test's own network namespace: a tunnel
// adapter (a TUN device this test reads) with 203.0.113.0/24 routed into it, and a link to
// a resolver at 192.0.2.1 that lives in a second namespace and counts what reaches it.
// Free of socket headers, so that tests speaking WinSock can use it.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <string>

#include "log_fixture.h"
#include "netns_scope.h"

namespace dns_scene {

using netns::must;
using netns::run;

// A resolver outside the tunnel: one byte down a pipe for each datagram to its port 53.
class OutsideResolver {
 public:
  void start();
  void stop();
  // Datagrams that arrived within the time.
  int received(int wait_ms);

 private:
  pid_t pid_ = -1;
  int events_ = -1;
};

class DnsScene : public netns::NetnsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static bool have_dig();
  // A query from another process, to the given server.
  static void dig(const char* server);
  // Whether a UDP datagram to port 53 came out of the tunnel adapter in time.
  bool tunnel_saw_dns(int wait_ms);
  static std::string log_text() { return LogScope::log_text(); }

  OutsideResolver resolver_;
  int tun_ = -1;
  unsigned tun_index_ = 0;

 private:
  LogScope log_;
};

}  // namespace dns_scene
