/*
 * Lets one process at a time run a net command, through a named Win32 semaphore with a count of
 * one. The lock call creates or opens the semaphore when no handle is held, then waits for the
 * count; release gives the count back and close drops the handle. These calls share one static
 * record, whose locked flag tells whether this process holds the count. A lock that succeeded must
 * be released before the next lock.
 */
#include "tunproxy/netcmd_semaphore.h"

#include <windows.h>

#include "tunproxy/log.h"

namespace {

constexpr uint32_t TRACE = 0x46000087;

netcmd_semaphore_t semaphore{NETCMD_SEMAPHORE_NAME, false, nullptr};
DWORD timeout_ms = NETCMD_SEMAPHORE_TIMEOUT_SEC * 1000;

}  // namespace

const netcmd_semaphore_t& netcmd_semaphore_state() { return semaphore; }

void set_netcmd_semaphore_timeout_ms(DWORD ms) { timeout_ms = ms; }

void netcmd_semaphore_lock() {
  netcmd_semaphore_t* s = &semaphore;
  if (s->handle == nullptr) {
    s->locked = false;
    s->name = NETCMD_SEMAPHORE_NAME;
    // An access list that is present but null: any process may open the semaphore.
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &sd, FALSE};
    // If another process already made the semaphore, this opens that one and the two counts given
    // here are ignored.
    s->handle = CreateSemaphoreA(&sa, 1, 1, s->name);
    if (s->handle == nullptr) {
      ENGINE_LOG(M_WARN_ERRNO, "WARNING: Cannot create Win32 semaphore '%s'", s->name);
      // The caller goes on without the lock; release and close then find no handle and do nothing.
      return;
    }
    ENGINE_LOG(TRACE, "Created Win32 semaphore '%s'", s->name);
  }
  ENGINE_ASSERT_TEXT(!s->locked, "!s->locked");
  ENGINE_LOG(TRACE, "Attempting to lock Win32 semaphore '%s' prior to net shell command (timeout = %d sec)",
             s->name, static_cast<int>(timeout_ms / 1000));
  const DWORD status = WaitForSingleObject(s->handle, timeout_ms);
  if (status == WAIT_FAILED) {
    ENGINE_LOG(M_ERR, "Wait failed on Win32 semaphore '%s'", s->name);
  } else if (status == WAIT_TIMEOUT) {
    ENGINE_LOG(TRACE, "Wait on Win32 semaphore '%s' timed out after %d milliseconds", s->name,
               static_cast<int>(timeout_ms));
    ENGINE_LOG(M_FATAL, "Cannot lock net command semaphore");
  } else {
    ENGINE_LOG(TRACE, "Locked Win32 semaphore '%s'", s->name);
    s->locked = true;
  }
}

void netcmd_semaphore_release() {
  netcmd_semaphore_t* s = &semaphore;
  // Only a count this process took goes back: a wait that failed took none.
  if (s->handle == nullptr || !s->locked) return;
  ENGINE_LOG(TRACE, "Releasing Win32 semaphore '%s'", s->name);
  if (!ReleaseSemaphore(s->handle, 1, nullptr)) {
    ENGINE_LOG(M_WARN_ERRNO, "ReleaseSemaphore failed on Win32 semaphore '%s'", s->name);
  }
  s->locked = false;
}

int netcmd_semaphore_close() {
  netcmd_semaphore_t* s = &semaphore;
  if (s->handle == nullptr) return 0;
  // Closing a handle does not give the count back; other processes with the semaphore open would
  // wait until their timeout.
  if (s->locked) netcmd_semaphore_release();
  ENGINE_LOG(TRACE, "Closing Win32 semaphore '%s'", s->name);
  const int result = CloseHandle(s->handle);  // by hand: the close's own result is returned
  s->handle = nullptr;
  return result;
}
