/*
 * Serialises access to one FEC connection with a mutex and forwards its log lines to `log`, which
 * must outlive the channel.
 */
#include "kivnet/fec_channel.h"

namespace kiv {
namespace udpcomm {

FecChannel::FecChannel(SessionLog& log) {
  fec_.setLogCallback([&log](const std::string& line) { log.log("%s", line.c_str()); });
}

void FecChannel::input(const std::string& data, std::vector<std::string>& decoded, std::vector<std::string>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  fec_.input(data, decoded, out);
}

}  // namespace udpcomm
}  // namespace kiv
