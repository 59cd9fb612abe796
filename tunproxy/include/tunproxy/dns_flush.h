// Emptying the system's resolver cache, through the DNS client loaded at run time.
#pragma once

// False when the cache was there and could not be emptied (logged).
bool dns_flush_resolver_cache();
