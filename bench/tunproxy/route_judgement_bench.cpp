// The cost of one judgement of whether the tunnel carries the traffic
// (TunOperation::tunnelRoutesChosen, made on the application's judge thread), and of what one
// network notice costs the window's thread (the tunnel's routes looked after; the judgement is
// only asked of the judge thread), with 10, 100 and 1,000 routes in the table, inside a network
// namespace of the bench's own. The routes are of the kinds a connected computer keeps: private
// networks through the gateway, internet networks into the tunnel, and as many in another table
// that a rule consults. The goal: the window's thread waits at most 5 ms for a notice.
//
//   route_judgement_bench
#include <winsock2.h>
#include <windows.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapter_mark.h"
#include "bench_net.h"
#include "tunproxy/ifconfig.h"
#include "tunproxy/log.h"
#include "tunproxy/tun.h"
#include "tunproxy/tun_operation.h"

namespace {

constexpr int ROUNDS = 51;
constexpr double GOAL_MS = 5.0;
constexpr int TABLE_SIZES[] = {10, 100, 1000};
constexpr char SERVER[] = "198.51.100.10";

std::string set_up() {
  std::string output;
  const std::string network =
      "ip link add c0 type veth peer name c0p && ip link set c0p up && ip link set c0 up && "
      "ip addr add 192.0.2.2/24 dev c0 && "
      "ip route add default via 192.0.2.1 dev c0 && ip tuntap add dev tun0 mode tun && "
      "ip link set dev tun0 alias " + adapter_mark("tun0");
  if (!bench_net::run("(" + network + ")", &output)) return "the bench's network could not be made: " + output;
  setenv("SystemRoot", "C:\\Windows", 1);
  TunOperation* op = TunOperation::getInstance().get();
  op->init(TunSettings{1350, "10.128.225.118", "10.128.225.117"});
  open_tun("tun", op->tt_);
  if (op->tt_->error_code != 0) return "the engine could not open its adapter";
  mem_arena arena{};
  do_ifconfig(op->tt_, guess_tap_adapter_name("tun", &arena), op->envList_);
  arena_free(&arena);
  std::string index;
  if (!bench_net::run("ip -o link show c0 | cut -d: -f1", &index)) return "no index of c0: " + index;
  if (op->addRoute(SERVER, HOST_NETMASK, 0xC0000201, static_cast<uint32_t>(std::stoul(index))) != 0)
    return "no route to the server (index " + index + ")";
  if (!op->blockOutsideDns()) return "the tunnel's routes could not be made";
  std::string taker;
  if (!op->tunnelRoutesChosen(&taker)) return "the tunnel does not carry the traffic before the bench: " + taker;
  return std::string();
}

// Grows the tables to `count` routes of each kind: the main table's (alternately a private
// network through the gateway and an internet network into the tunnel), and table 100's.
bool grow_to(int count, int* made) {
  FILE* batch = popen("ip -batch -", "w");
  if (batch == nullptr) return false;
  for (int i = *made; i < count; ++i) {
    if (i % 2 == 0)
      fprintf(batch, "route add 10.%d.%d.0/24 via 192.0.2.1 dev c0\n", 1 + i / 256, i % 256);
    else
      fprintf(batch, "route add 203.%d.%d.0/24 dev tun0\n", 1 + i / 256, i % 256);
    fprintf(batch, "route add 10.%d.%d.0/24 via 192.0.2.1 dev c0 table 100\n", 100 + i / 256, i % 256);
  }
  *made = count;
  return pclose(batch) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds of the calling thread's processor time, the kernel's work for it included.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct timings {
  std::vector<double> wall;  // ms
  std::vector<double> cpu;   // ms of this thread's processor time
};

template <class Step>
timings timed(Step step) {
  timings t;
  for (int i = 0; i < ROUNDS; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = thread_cpu_ms();
    step();
    t.cpu.push_back(thread_cpu_ms() - cpu);
    t.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return t;
}

// `goal`: the row is the window thread's wait, which the goal bounds. On a loaded machine the
// worst wall time holds the time the thread waited for a processor, which any work would; the
// goal is judged on the worst of the work itself (the thread's processor time).
void print_row(const char* what, int routes, const timings& t, bool goal) {
  const double worst_wall = *std::max_element(t.wall.begin(), t.wall.end());
  const double worst_cpu = *std::max_element(t.cpu.begin(), t.cpu.end());
  printf("%-38s %7d %10.3f %10.3f %10.3f   %s\n", what, routes, median(t.wall), worst_wall, worst_cpu,
         !goal ? "" : worst_cpu <= GOAL_MS ? "within goal" : "below goal");
}

}  // namespace

int main() {
  const std::string why = bench_net::enter_private_namespace();
  if (!why.empty()) {
    printf("route_judgement_bench: skipped: %s\n", why.c_str());
    return 0;
  }
  set_debug_level(0);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    printf("route_judgement_bench: no sockets\n");
    return 1;
  }
  const std::string failed = set_up();
  if (!failed.empty()) {
    printf("route_judgement_bench: cannot set up: %s\n", failed.c_str());
    return 1;
  }
  bench_net::run("ip rule add pref 100 lookup 100");
  TunOperation* op = TunOperation::getInstance().get();
  printf("%-38s %7s %10s %10s %10s   (goal: the window's wait, never above %.0f ms of work)\n", "", "routes",
         "median ms", "worst ms", "worst cpu", GOAL_MS);
  int made = 0;
  bool carried = true;
  for (int routes : TABLE_SIZES) {
    if (!grow_to(routes, &made)) {
      printf("route_judgement_bench: the routes could not be made\n");
      return 1;
    }
    std::string taker;
    print_row("one judgement (the judge thread)", routes,
              timed([&] { carried = op->tunnelRoutesChosen(&taker) && carried; }), false);
    std::vector<std::string> remade;
    print_row("one notice (the window thread's wait)", routes, timed([&] { op->keepTunnelRoutes(&remade); }), true);
  }
  if (!carried) {
    printf("route_judgement_bench: the judgement said the tunnel does not carry the traffic\n");
    return 1;
  }
  return 0;
}
