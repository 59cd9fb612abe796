/*
 * Builds two network namespaces joined by a veth pair and watches where DNS datagrams come out.
 * start() forks a child into serve() and keeps in step with it over two pipes: the child reports
 * its new namespace, the parent moves one end of the link into it and says go, and the child
 * reports its bound socket. The same pipe then carries a byte per datagram for received() to
 * count, while tunnel_saw_dns() reads packets from the TUN descriptor that SetUp() opens.
 */
#include "dns_netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tunproxy/log.h"

namespace dns_scene {

namespace {

[[noreturn]] void serve(int go, int events) {
  // The new namespace must exist before the 'n' goes out: the parent finds it by this process's
  // id, and r0p would otherwise stay in the parent's own namespace.
  if (unshare(CLONE_NEWNET) != 0 || write(events, "n", 1) != 1) _exit(1);
  char c;
  if (read(go, &c, 1) != 1) _exit(1);
  if (system("ip link set lo up && ip addr add 192.0.2.1/24 dev r0p && ip link set r0p up") != 0) _exit(1);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(53);
  inet_pton(AF_INET, "192.0.2.1", &a.sin_addr);
  // Told after the bind, so a query sent once start() has returned finds the port taken.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || write(events, "r", 1) != 1) _exit(1);
  char buf[1500];
  for (;;) {
    if (recv(fd, buf, sizeof(buf), 0) >= 0 && write(events, "d", 1) != 1) _exit(1);
  }
}

}  // namespace

void OutsideResolver::start() {
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  pid_ = fork();
  ASSERT_GE(pid_, 0);
  if (pid_ == 0) serve(to_child[0], from_child[1]);
  close(to_child[0]);
  close(from_child[1]);
  events_ = from_child[0];
  char c = 0;
  ASSERT_EQ(read(events_, &c, 1), 1);
  ASSERT_EQ(c, 'n');
  ASSERT_NO_FATAL_FAILURE(must("ip link add r0 type veth peer name r0p && ip link set r0p netns " +
                               std::to_string(pid_) + " && ip addr add 192.0.2.2/24 dev r0 && ip link set r0 up"));
  ASSERT_EQ(write(to_child[1], "g", 1), 1);
  close(to_child[1]);
  ASSERT_EQ(read(events_, &c, 1), 1);
  ASSERT_EQ(c, 'r') << "the resolver could not listen";
}

void OutsideResolver::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (events_ >= 0) close(events_);
  events_ = -1;
}

int OutsideResolver::received(int wait_ms) {
  int n = 0;
  pollfd p{events_, POLLIN, 0};
  while (poll(&p, 1, wait_ms) == 1) {
    char c;
    if (read(events_, &c, 1) != 1) break;
    ++n;
    // The full wait is for the first byte alone; after it a gap of 50 ms ends the count.
    wait_ms = 50;
  }
  return n;
}

void DnsScene::SetUp() {
  NetnsTest::SetUp();
  if (IsSkipped()) return;
  int code = 0;
  run("nft list ruleset", &code);
  if (code != 0) GTEST_SKIP() << "the nft tool (nftables) is missing";
  if (access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "this machine has no /dev/net/tun";
  log_.enter();
  set_debug_level(15);
  ASSERT_NO_FATAL_FAILURE(must("ip tuntap add dev tunA mode tun"));
  tun_ = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(tun_, 0) << strerror(errno);
  ifreq ifr{};
  // Without IFF_NO_PI four bytes would precede the packet, and tunnel_saw_dns() takes byte 0 for
  // the IP version.
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  strcpy(ifr.ifr_name, "tunA");
  ASSERT_EQ(ioctl(tun_, TUNSETIFF, &ifr), 0) << strerror(errno);
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 10.128.225.118 peer 10.128.225.117 dev tunA && ip link set tunA up && "
                               "ip route add 203.0.113.0/24 dev tunA"));
  tun_index_ = if_nametoindex("tunA");
}

void DnsScene::TearDown() {
  resolver_.stop();
  if (tun_ >= 0) close(tun_);
  tun_ = -1;
  log_.leave();
  NetnsTest::TearDown();
}

bool DnsScene::have_dig() {
  int code = 0;
  run("dig -v", &code);
  return code == 0;
}

void DnsScene::dig(const char* server) {
  run(std::string("dig @") + server + " +tries=1 +time=1 +notcp example.test");
}

bool DnsScene::tunnel_saw_dns(int wait_ms) {
  pollfd p{tun_, POLLIN, 0};
  while (poll(&p, 1, wait_ms) == 1) {
    unsigned char packet[2000];
    const ssize_t n = read(tun_, packet, sizeof(packet));
    if (n >= 28 && (packet[0] >> 4) == 4 && packet[9] == IPPROTO_UDP) {
      const int ihl = (packet[0] & 0xF) * 4;
      // The header's low four bits count words of four bytes: 0x45 gives 20, so the destination
      // port sits in bytes 22 and 23. Options move it further back, hence the second length check.
      if (n >= ihl + 4 && packet[ihl + 2] == 0 && packet[ihl + 3] == 53) return true;
    }
  }
  return false;
}

}  // namespace dns_scene
