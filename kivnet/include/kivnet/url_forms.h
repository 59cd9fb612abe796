// The text forms of the service's URLs: server URLs (scheme://address:port),
// service URLs (scheme://host:port[/path]) and mapping keys (scheme://host).
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

struct ParsedUrl {
  std::string scheme;  // empty when the text has no "://"
  std::string host;
  int32_t port = 0;    // 0 when the text gives none
  std::string url;     // the whole text that was parsed
};

void parseUrl(ParsedUrl& record, const std::string& url);

// scheme://host of a URL, without port and path: the key under which the DNS
// mapping keeps a domain's servers.
std::string stripPortAndPath(const std::string& url);
// The application's name for the same key.
inline std::string urlDomainKey(const std::string& url) { return stripPortAndPath(url); }

std::string makeUdpUrl(const std::string& host);
std::string makeTcpUrl(const std::string& host);

// A host made only of digits and dots (an empty one too) is a literal address;
// anything else is a name that the mapping may resolve.
bool isLiteralHost(const std::string& host);

}  // namespace kiv
