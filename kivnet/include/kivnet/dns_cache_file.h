// The content of the DNS-mapping cache files: a string map in the pack
// format (mapping key -> server URLs joined by the byte 0x12), framed and
// enciphered with packEncrypt.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace kiv {

// Mapping key (scheme://host) -> server URLs in order.
using ServerMapping = std::map<std::string, std::vector<std::string>>;

// The cache's 32-byte AES key and its IV text (the configuration file's IV).
extern const char kDnsCacheKey[];
extern const char kDnsCacheIvText[];
constexpr char kDnsCacheSeparator = 0x12;
// No mapping the service hands out comes near this; a larger file is damaged
// or foreign, and is refused without being read whole.
constexpr size_t kMaxDnsCacheFileBytes = 1 << 20;

// Throws std::length_error for a mapping with more keys than the format's
// 16-bit count holds.
std::string encodeDnsCache(const ServerMapping& mapping);

// False, with `mapping` untouched, for bytes that are not a cache file of
// this program: too short, a length prefix beyond the data, not a string map,
// bytes after the map, or keys and URLs that are not printable text (what a
// damaged cipher block deciphers to). Empty pieces between separators are
// skipped. Never throws for bad input.
bool decodeDnsCache(const std::string& fileBytes, ServerMapping& mapping);

}  // namespace kiv
