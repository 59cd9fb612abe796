// Packets per second through the engine's device I/O (its reader thread into a sink, and
// writeTun) beside a bare read/write loop on a TUN device, measured in one run inside a
// network namespace of the bench's own. The engine runs once with its per-packet log lines
// off by level and once at the debug level the application sets; ratios come last.
//
//   tun_throughput_bench [read|write SECONDS]
//
// With a direction, only the engine at the debug level runs, that long, for a profiler.
#include <winsock2.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bare_tun.h"
#include "bench_net.h"
#include "engine_tun.h"
#include "tunproxy/log.h"

namespace {

constexpr int ROUNDS = 5;
constexpr double SECONDS = 1.0;
constexpr int LOG_OFF_LEVEL = 0;  // only level-0 messages: no per-packet line is written
constexpr int APPLICATION_LEVEL = 15;

struct Rates {
  std::vector<double> bare;
  std::vector<double> quiet;
  std::vector<double> logged;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void set_level(int level) {
  // Each round starts a fresh "app.log": the debug level's file grows by about a kilobyte
  // per packet.
  reset_log_state();
  set_debug_level(level);
}

void print_row(const char* direction, const Rates& r) {
  printf("%-28s %12.0f %16.0f %18.0f\n", direction, median(r.bare), median(r.quiet), median(r.logged));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 2 ? argv[1] : "";
  const double only_seconds = argc > 2 ? atof(argv[2]) : 0;
  const std::string why = bench_net::enter_private_namespace();
  if (!why.empty()) {
    printf("tun_throughput_bench: skipped: %s\n", why.c_str());
    return 0;
  }
  char dir[] = "/tmp/tun-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
    printf("tun_throughput_bench: skipped: no working directory for app.log\n");
    return 0;
  }
  set_level(LOG_OFF_LEVEL);
  // The application starts WinSock before the engine parses an address.
  WSADATA winsock{};
  WSAStartup(MAKEWORD(2, 2), &winsock);
  std::string failure = bare_tun::set_up();
  if (failure.empty()) failure = engine_tun::set_up();
  if (!failure.empty()) {
    printf("tun_throughput_bench: skipped: %s\n", failure.c_str());
    return 0;
  }

  Rates read;
  Rates write;
  if (only == "read" || only == "write") {
    set_level(APPLICATION_LEVEL);
    const double rate = only == "read" ? engine_tun::read_rate(only_seconds) : engine_tun::write_rate(only_seconds);
    printf("%s, engine at debug 15: %.0f packets per second\n", only.c_str(), rate);
  }
  for (int round = 0; round < (only.empty() ? ROUNDS : 0); ++round) {
    read.bare.push_back(bare_tun::read_rate(SECONDS));
    set_level(LOG_OFF_LEVEL);
    read.quiet.push_back(engine_tun::read_rate(SECONDS));
    set_level(APPLICATION_LEVEL);
    read.logged.push_back(engine_tun::read_rate(SECONDS));
    write.bare.push_back(bare_tun::write_rate(SECONDS));
    set_level(LOG_OFF_LEVEL);
    write.quiet.push_back(engine_tun::write_rate(SECONDS));
    set_level(APPLICATION_LEVEL);
    write.logged.push_back(engine_tun::write_rate(SECONDS));
  }
  set_level(LOG_OFF_LEVEL);
  engine_tun::tear_down();
  bare_tun::tear_down();
  reset_log_state();
  bench_net::run(std::string("rm -rf ") + dir);
  WSACleanup();

  if (!only.empty()) return 0;
  printf("packets per second, median of %d rounds of %.1f s, 92-byte IPv4 UDP packets\n", ROUNDS, SECONDS);
  printf("%-28s %12s %16s %18s\n", "", "bare loop", "engine, log off", "engine, debug 15");
  print_row("read (device -> sink)", read);
  print_row("write (writeTun -> device)", write);
  printf("ratio to the bare loop:\n");
  printf("  read,  log off:  %.2f\n", median(read.quiet) / median(read.bare));
  printf("  write, log off:  %.2f\n", median(write.quiet) / median(write.bare));
  printf("  read,  debug 15: %.2f\n", median(read.logged) / median(read.bare));
  printf("  write, debug 15: %.2f\n", median(write.logged) / median(write.bare));
  return 0;
}
