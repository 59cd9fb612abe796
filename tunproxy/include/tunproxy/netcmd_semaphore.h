// The machine-wide semaphore that lets one net shell command run at a time.
#pragma once

#include <windef.h>

constexpr char NETCMD_SEMAPHORE_NAME[] = "tunproxy_netcmd";
constexpr int NETCMD_SEMAPHORE_TIMEOUT_SEC = 600;

struct netcmd_semaphore_t {
  const char* name;
  bool locked;
  HANDLE handle;  // 0 when not created
};

// Creates the semaphore when needed and waits for it; a command runs even when the wait
// failed, which the log tells.
void netcmd_semaphore_lock();
void netcmd_semaphore_release();
// Releases it when held and closes it; the system's close result, or 0 when none was open.
int netcmd_semaphore_close();

const netcmd_semaphore_t& netcmd_semaphore_state();
// Tests shorten the wait.
void set_netcmd_semaphore_timeout_ms(DWORD timeout_ms);
