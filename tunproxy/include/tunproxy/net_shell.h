// Net shell commands, each tried several times under the net-command semaphore.
#pragma once

#include <cstdint>

#include "tunproxy/arg_list.h"

// Up to attempts times: pause 1 s, run the command under the semaphore, and after a
// failure pause 4 s more. After the last failure logs "NETSH: command failed" with
// failure_flags (the callers pass a fatal or a warning flags word).
void netsh_command(const arg_list* a, int attempts, uint32_t failure_flags);

// Tests replace the pauses.
using netsh_sleep_fn = void (*)(unsigned ms);
void set_netsh_sleep(netsh_sleep_fn sleep);
