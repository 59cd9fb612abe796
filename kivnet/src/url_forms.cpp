/*
 * Splits URLs into scheme, host and port by plain text search, and builds or trims them the same
 * way. Nothing is validated or decoded, and missing parts give an empty string or port 0.
 */
#include "kivnet/url_forms.h"

#include <cstdint>
#include <limits>

namespace kiv {

namespace {

const char kSchemeSeparator[] = "://";

// The decimal number at the start of `text` (optional sign, then digits), as
// the runtime's conversion reads it; out-of-range values saturate rather than
// wrap into another port.
int32_t leadingNumber(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at every digit keeps the 64-bit value from overflowing on long input. The limit is
    // one above the maximum so that "-2147483648" still comes out exactly.
    if (value > std::numeric_limits<int32_t>::max()) {
      value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

}  // namespace

void parseUrl(ParsedUrl& record, const std::string& url) {
  record.url = url;
  record.scheme.clear();
  record.port = 0;
  std::string rest = url;
  size_t schemeEnd = rest.find(kSchemeSeparator);
  if (schemeEnd != std::string::npos) {
    record.scheme = rest.substr(0, schemeEnd);
    rest = rest.substr(schemeEnd + 3);
  }
  size_t slash = rest.find('/');
  record.host = slash == std::string::npos ? rest : rest.substr(0, slash);
  size_t colon = record.host.find(':');
  if (colon != std::string::npos) {
    record.port = leadingNumber(record.host.substr(colon + 1));
    record.host.resize(colon);
  }
}

std::string stripPortAndPath(const std::string& url) {
  std::string prefix;
  std::string rest = url;
  size_t schemeEnd = url.find(kSchemeSeparator);
  if (schemeEnd != std::string::npos) {
    prefix = url.substr(0, schemeEnd + 3);
    rest = url.substr(schemeEnd + 3);
  }
  // When no slash or colon is found, find returns npos and substr keeps the whole text.
  std::string hostPort = rest.substr(0, rest.find('/'));
  return prefix + hostPort.substr(0, hostPort.find(':'));
}

std::string makeUdpUrl(const std::string& host) { return "udp://" + host; }

std::string makeTcpUrl(const std::string& host) { return "tcp://" + host; }

bool isLiteralHost(const std::string& host) {
  for (char c : host) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  return true;
}

}  // namespace kiv
