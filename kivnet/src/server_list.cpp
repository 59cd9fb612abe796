#include "kivnet/server_list.h"

#include <cstdlib>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kiv {

namespace {

const char kUdpPrefix[] = "udp://";
constexpr size_t kUdpPrefixLength = sizeof(kUdpPrefix) - 1;

std::string withoutUdpPrefix(const std::string& entry) {
  return entry.compare(0, kUdpPrefixLength, kUdpPrefix) == 0 ? entry.substr(kUdpPrefixLength) : entry;
}

// Reads the leading digits only: "80a" gives 80, and "" or "a" gives 0. The loop stops once the
// value passes 65535, so long input cannot overflow, and 70000 gives 0.
int portNumber(const std::string& text) {
  int64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 65535; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value > 65535 ? 0 : int(value);
}

}  // namespace

bool parseHostPort(const std::string& entry, std::string& host, int& port) {
  std::string rest = withoutUdpPrefix(entry);
  // A scheme other than the UDP prefix is still there at this point and is refused.
  if (rest.find("://") != std::string::npos) return false;
  size_t colon = rest.find(':');
  if (colon == 0 || rest.empty()) return false;
  // Without a colon, port keeps the value the caller put in as its default.
  if (colon == std::string::npos) {
    host = rest;
    return true;
  }
  host = rest.substr(0, colon);
  port = portNumber(rest.substr(colon + 1));
  return true;
}

bool sameServerList(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (const std::string& entry : a) {
    std::string wanted = withoutUdpPrefix(entry);
    bool found = std::any_of(b.begin(), b.end(),
                             [&wanted](const std::string& other) { return withoutUdpPrefix(other) == wanted; });
    if (!found) return false;
  }
  return true;
}

std::string joinNonEmpty(const std::vector<std::string>& list) {
  std::string joined;
  for (const std::string& entry : list) {
    if (entry.empty()) continue;
    if (!joined.empty()) joined += ',';
    joined += entry;
  }
  return joined;
}

void shuffleServerList(std::vector<std::string>& list) {
  size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    // An empty list never gets here, so n is not zero in the remainder.
    size_t j = size_t(rand()) % n;
    std::swap(list[i], list[j]);
  }
}

}  // namespace kiv
