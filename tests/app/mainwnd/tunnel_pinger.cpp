#include "tunnel_pinger.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "service_namespaces.h"
#include "thread_state.h"

namespace mainwnd_test {

uint64_t wallMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

TunnelPinger::TunnelPinger(const std::string& file) : file_(file) {
  pid_ = std::atoi(apptest::run("ping -D -n -i 0.2 -W 1 203.0.113.5 > " + file + " 2>&1 & echo $!").c_str());
}

TunnelPinger::~TunnelPinger() {
  if (pid_ <= 0 || kill(pid_, SIGTERM) != 0) return;
  // Gone once its parent, the system, has reaped it: no line is written after this.
  pollUntil([this] { return kill(pid_, 0) != 0; });
}

uint64_t TunnelPinger::firstReplyAfter(uint64_t sinceMs) const {
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("bytes from 203.0.113.5") == std::string::npos || line.size() < 3 || line[0] != '[') continue;
    const uint64_t at = static_cast<uint64_t>(std::stod(line.substr(1)) * 1000.0);
    if (at >= sinceMs) return at;
  }
  return 0;
}

}  // namespace mainwnd_test
