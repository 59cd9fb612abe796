/*
 * Empties the Windows DNS resolver cache through an export looked up at run time; a missing
 * library or export counts as success, and only a failed call returns false.
 */
#include "tunproxy/dns_flush.h"

#include <windows.h>

#include "tunproxy/log.h"

bool dns_flush_resolver_cache() {
  HMODULE dnsapi = LoadLibraryA("dnsapi");
  if (dnsapi == nullptr) return true;
  bool flushed = true;
  using flush_fn = BOOL(WINAPI*)();
  auto flush = reinterpret_cast<flush_fn>(reinterpret_cast<void (*)()>(GetProcAddress(dnsapi, "DnsFlushResolverCache")));
  if (flush != nullptr && !flush()) {
    ENGINE_LOG(M_WARN_ERRNO, "DnsFlushResolverCache failed");
    flushed = false;
  }
  FreeLibrary(dnsapi);
  return flushed;
}
