// Candidate server lists of the RPC proxy and the tunnel access client:
// entries of the form udp://host:port, host:port or host alone.
#pragma once

#include <string>
#include <vector>

namespace kiv {

// Host and port of one entry. A leading "udp://" is dropped; without a ':'
// the whole rest is the host and `port` keeps the value passed in; otherwise
// the port is the number after the first ':' (0 for text that is none, or for
// a value that no UDP port has). False, with nothing assigned, for an entry
// of another scheme ("tcp://..."), which a UDP session cannot reach, and for
// an entry without a host.
bool parseHostPort(const std::string& entry, std::string& host, int& port);

// Same entries in any order, each compared without its leading "udp://".
bool sameServerList(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The non-empty entries joined with ','.
std::string joinNonEmpty(const std::vector<std::string>& list);

// Shuffles in place with the C runtime's generator of the calling thread:
// element i is exchanged with element rand() mod n, for i = 0 .. n-1.
void shuffleServerList(std::vector<std::string>& list);

}  // namespace kiv
