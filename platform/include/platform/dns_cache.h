// Internal to the platform layer and its tests: what DnsFlushResolverCache looks at.
#ifndef HARLUNE_PLATFORM_DNS_CACHE_H
#define HARLUNE_PLATFORM_DNS_CACHE_H

namespace platform {

// Calls of DnsFlushResolverCache so far, successful or not.
unsigned long dnsFlushCount();
// The directory under which the resolvers' sockets are looked for ("/" by default), so
// that a test can make a resolver appear.
void setDnsCacheProbeRoot(const char* root);

}  // namespace platform

#endif
