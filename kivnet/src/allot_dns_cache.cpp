#include <cstdio>
#include <stdexcept>

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/read_whole_file.h"
#include "kivnet/replace_file.h"

namespace kiv {

namespace {

const char kCurrentCacheName[] = "/dns.cfg";
const char kLastCacheName[] = "/lastdns.cfg";

}  // namespace

void AllotDnsMapping::readCacheFile(const std::string& path, ServerMapping& out) {
  std::string bytes;
  const CappedRead read = readWholeFileCapped(path, kMaxDnsCacheFileBytes, bytes);
  if (read == CappedRead::kMissing) return;
  // Someone else's doing: it is left where it is, and the next save puts a file in its place.
  if (read == CappedRead::kNotAFile) {
    log("cache file %s is a link or not a regular file; it is not read", path.c_str());
    return;
  }
  if (read == CappedRead::kError) {
    log("cannot read cache file %s; it is left as it is", path.c_str());
    return;
  }
  // A damaged, oversized or foreign file is as good as none; removing it keeps
  // the next start from tripping over it again, and the next save writes a
  // sound one.
  if (read == CappedRead::kTooLarge) {
    log("cache file %s is larger than %zu bytes and is removed", path.c_str(), kMaxDnsCacheFileBytes);
  } else if (bytes.empty() || decodeDnsCache(bytes, out)) {
    return;
  } else {
    log("cache file %s is damaged and is removed", path.c_str());
  }
  if (std::remove(path.c_str()) != 0) log("cannot remove %s", path.c_str());
}

void AllotDnsMapping::loadCache() {
  // Without a directory the file names would point at the file-system root.
  if (storePath_.empty()) log("loadCache: no store path; no cache file is read");
  ServerMapping loadedCurrent;
  ServerMapping loadedLast;
  // The two files are read independently: a damaged one does not take the
  // other's content with it.
  if (!storePath_.empty()) {
    readCacheFile(storePath_ + kCurrentCacheName, loadedCurrent);
    readCacheFile(storePath_ + kLastCacheName, loadedLast);
  }
  if (loadedCurrent.empty()) {
    syncing_ = false;
    if (!worker_.queue("syncAllot")) log("loadCache: the command queue is full; no sync is queued");
    if (loadedLast.empty()) return;
  }
  MutexLock lock(mutex_);
  last_ = loadedLast;
  if (current_.empty()) {
    current_ = loadedCurrent;
  } else {
    for (auto& entry : loadedCurrent) current_[entry.first] = entry.second;
  }
  rebuildAddressIndex();
}

void AllotDnsMapping::saveCache() {
  MutexLock lock(mutex_);
  if (current_.empty()) return;
  if (storePath_.empty()) {
    log("saveCache: no store path; the mapping is not saved");
    return;
  }
  std::string bytes;
  try {
    bytes = encodeDnsCache(current_);
  } catch (const std::length_error& error) {
    log("saveCache: %s; the cache file stays as it was", error.what());
    return;
  }
  if (bytes.size() > kMaxDnsCacheFileBytes) {
    log("saveCache: the mapping needs %zu bytes, more than a cache file may hold; the file stays as it was",
        bytes.size());
    return;
  }
  std::string path = storePath_ + kCurrentCacheName;
  if (!replaceFileContents(path, bytes)) log("saveCache: cannot write %s; the cache file stays as it was", path.c_str());
}

}  // namespace kiv
