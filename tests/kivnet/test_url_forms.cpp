// URL text forms: parsing, mapping keys and the literal-address rule.
#include <gtest/gtest.h>

#include "kivnet/url_forms.h"

namespace {

struct ParseCase {
  const char* url;
  const char* scheme;
  const char* host;
  int32_t port;
};

TEST(UrlForms, ParseUrlTakesSchemeHostAndPortAndDropsThePath) {
  const ParseCase cases[] = {
      {"udp://1.2.3.4:443", "udp", "1.2.3.4", 443},
      {"1.2.3.4:443", "", "1.2.3.4", 443},
      {"udp://host", "udp", "host", 0},
      {"udp://host:443/a/b", "udp", "host", 443},
      {"tcp://host:8443x", "tcp", "host", 8443},
      {"udp://host:abc", "udp", "host", 0},
      {"udp://host:-7", "udp", "host", -7},
      {"udp://host:99999999999", "udp", "host", 2147483647},
      {"udp://[::1]:443", "udp", "[", 0},
      {"udp://fe80::1", "udp", "fe80", 0},
      {"", "", "", 0},
  };
  for (const ParseCase& c : cases) {
    kiv::ParsedUrl parsed;
    parsed.port = 99;
    kiv::parseUrl(parsed, c.url);
    EXPECT_EQ(parsed.scheme, c.scheme) << c.url;
    EXPECT_EQ(parsed.host, c.host) << c.url;
    EXPECT_EQ(parsed.port, c.port) << c.url;
    EXPECT_EQ(parsed.url, c.url);
  }
}

TEST(UrlForms, StripPortAndPathKeepsSchemeAndHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"udp://host:443/x", "udp://host"},
      {"host:443", "host"},
      {"udp://host", "udp://host"},
      {"udp://fe80::1:443", "udp://fe80"},
      {"tcp://1.2.3.4:80/path:9", "tcp://1.2.3.4"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kiv::stripPortAndPath(c.first), c.second) << c.first;
  EXPECT_EQ(kiv::urlDomainKey("udp://rpc.example:443"), "udp://rpc.example");
  EXPECT_EQ(kiv::makeUdpUrl("rpc.example"), "udp://rpc.example");
  EXPECT_EQ(kiv::makeTcpUrl("rpc.example"), "tcp://rpc.example");
}

TEST(UrlForms, OnlyDigitsAndDotsMakeALiteralAddress) {
  EXPECT_TRUE(kiv::isLiteralHost("127.0.0.1"));
  // An empty host has no character that breaks the rule, so it counts as literal.
  EXPECT_TRUE(kiv::isLiteralHost(""));
  EXPECT_FALSE(kiv::isLiteralHost("rpc.example"));
  EXPECT_FALSE(kiv::isLiteralHost("1.2.3.4a"));
}

}  // namespace
