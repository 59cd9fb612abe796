/*
 * Runs one netsh command line up to a given number of times, holding the net command semaphore
 * around each run, and logs with the caller's flags once no attempt has succeeded.
 */
#include "tunproxy/net_shell.h"

#include <windows.h>

#include "tunproxy/child_process.h"
#include "tunproxy/log.h"
#include "tunproxy/netcmd_semaphore.h"

namespace {

constexpr unsigned PAUSE_BEFORE_MS = 1000;
constexpr unsigned PAUSE_AFTER_FAILURE_MS = 4000;

void system_sleep(unsigned ms) { Sleep(ms); }

netsh_sleep_fn sleep_fn = system_sleep;

}  // namespace

void set_netsh_sleep(netsh_sleep_fn sleep) { sleep_fn = sleep != nullptr ? sleep : system_sleep; }

void netsh_command(const arg_list* a, int attempts, uint32_t failure_flags) {
  for (int i = 0; i < attempts; ++i) {
    sleep_fn(PAUSE_BEFORE_MS);
    netcmd_semaphore_lock();
    mem_arena arena{};
    ENGINE_LOG(M_INFO, "%s: %s", "NETSH", arg_list_text(a, &arena));
    arena_free(&arena);
    const bool ok = tunproxy_execve(a, nullptr, "ERROR: netsh command failed");
    // Let go before the pause, so another process can run its command meanwhile.
    netcmd_semaphore_release();
    netcmd_semaphore_close();
    if (ok) return;
    // The pause follows the last failure too: four failed attempts sleep 4 * (1000 + 4000) ms, 20
    // seconds in all.
    sleep_fn(PAUSE_AFTER_FAILURE_MS);
  }
  ENGINE_LOG(failure_flags, "NETSH: command failed");
}
