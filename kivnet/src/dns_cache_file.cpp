/*
 * Converts the server mapping to and from the encrypted bytes of the cache file. Encoding joins
 * each key's URLs into one string, packs the resulting map and encrypts it; decoding runs the same
 * steps backwards and checks every entry before accepting any. Both directions must use the same
 * key and IV text.
 */
#include "kivnet/dns_cache_file.h"

#include <exception>

#include "kivnet/pack.h"
#include "kivnet/pack_cipher.h"
#include "kivnet/split_string.h"

namespace kiv {

const char kDnsCacheKey[] = "Vn4#qT8!xR2@mL6$zP9%wK3^bH7&cJ5*";
const char kDnsCacheIvText[] = "2468135702468135";

namespace {

// The file has no checksum; what a flipped or foreign block deciphers to is
// caught here instead, since every key and URL this program writes is
// printable text without spaces.
bool isPrintableText(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

bool isPlausibleEntry(const std::string& key, const std::vector<std::string>& urls) {
  if (key.empty() || !isPrintableText(key)) return false;
  for (const std::string& url : urls) {
    if (!isPrintableText(url)) return false;
  }
  return true;
}

}  // namespace

std::string encodeDnsCache(const ServerMapping& mapping) {
  StringMap map;
  for (const auto& entry : mapping) {
    std::string joined;
    for (size_t i = 0; i < entry.second.size(); ++i) {
      // The separator goes only between URLs, so a URL must not contain it, or it would come back
      // as two.
      if (i > 0) joined += kDnsCacheSeparator;
      joined += entry.second[i];
    }
    map[entry.first] = joined;
  }
  std::string packed;
  PackWriter(packed).writeStringMap(map);
  return packEncrypt(kDnsCacheKey, packed, kDnsCacheIvText);
}

bool decodeDnsCache(const std::string& fileBytes, ServerMapping& mapping) {
  StringMap map;
  try {
    std::string packed = decryptUnpack(kDnsCacheKey, fileBytes, kDnsCacheIvText);
    PackReader reader(packed);
    reader.readStringMap(map);
    // Bytes left over after the map mean that this is not a file encodeDnsCache wrote.
    if (reader.remaining() != 0) return false;
  } catch (PACKRETCODE) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
  // Entries gather in a local map, so one bad entry leaves the caller's `mapping` untouched.
  ServerMapping decoded;
  for (const auto& entry : map) {
    std::vector<std::string> urls;
    splitString(entry.second, kDnsCacheSeparator, urls);
    if (!isPlausibleEntry(entry.first, urls)) return false;
    decoded[entry.first] = std::move(urls);
  }
  mapping = std::move(decoded);
  return true;
}

}  // namespace kiv
