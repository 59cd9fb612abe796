// DNS client: flushing the resolver cache.
#ifndef HARLUNE_WINDNS_H
#define HARLUNE_WINDNS_H

#include <windef.h>

extern "C" {

// Flushes the local resolver cache where one runs (systemd-resolved, nscd); with none
// running there is nothing to flush and the call succeeds.
BOOL WINAPI DnsFlushResolverCache(void);

}  // extern "C"

#endif
