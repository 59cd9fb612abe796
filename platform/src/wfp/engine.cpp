// A model over nftables: an engine is a netlink socket of its own, and a dynamic session a
// table with the owner flag, which the kernel removes when that socket closes.
#include "engine.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

std::atomic<unsigned> gSessionCount{0};

}  // namespace

// Dropping the socket makes the kernel remove a dynamic session's table, so the lists describing
// its rules are emptied with it. Code that still holds a reference then finds nft() null and must
// check for that under the lock.
void EngineObject::onHandleClosed() {
  std::lock_guard<std::mutex> g(lock_);
  nft_.reset();
  filters_.clear();
  chains_.clear();
}

Ref<EngineObject> engineFor(HANDLE h, DWORD* error) {
  Ref<EngineObject> e = referenceHandleAs<EngineObject>(h);
  if (!e) *error = ERROR_INVALID_HANDLE;
  return e;
}

std::string guidHex(const GUID& g) {
  // The fields give 8 + 4 + 4 + 16 = 32 digits, plus the terminator.
  char text[33];
  snprintf(text, sizeof(text), "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::string sublayerTable(const GUID& key) { return "harlune_sublayer_" + guidHex(key); }

}  // namespace platform

using platform::EngineObject;

DWORD WINAPI FwpmEngineOpen0(const wchar_t* serverName, UINT32 authnService, SEC_WINNT_AUTH_IDENTITY_W*,
                             const FWPM_SESSION0* session, HANDLE* engineHandle) {
  if (engineHandle == nullptr) return ERROR_INVALID_PARAMETER;
  if (serverName != nullptr) return ERROR_NOT_SUPPORTED;  // only the local engine
  if (authnService != RPC_C_AUTHN_WINNT && authnService != static_cast<UINT32>(RPC_C_AUTHN_DEFAULT)) {
    return ERROR_INVALID_PARAMETER;
  }
  auto nft = std::make_unique<platform::NftSession>();
  if (!nft->valid()) return ERROR_NOT_ENOUGH_MEMORY;
  const bool dynamic = session != nullptr && (session->flags & FWPM_SESSION_FLAG_DYNAMIC) != 0;
  std::string table;
  if (dynamic) {
    // The process id separates programs and the counter separates sessions within one: process 412
    // gets harlune_wfp_412_1, then harlune_wfp_412_2. A session that is not dynamic keeps an empty
    // table name.
    table = "harlune_wfp_" + std::to_string(getpid()) + "_" + std::to_string(++platform::gSessionCount);
    DWORD status = nft->run("add table inet " + table + " { flags owner; }");
    // Returning here destroys the local session; the caller's handle is written only on full
    // success.
    if (status != ERROR_SUCCESS) return status;
  }
  HANDLE h = platform::insertHandle(
      platform::makeRef<EngineObject>(std::move(nft), dynamic, table));
  if (!h) return ERROR_NOT_ENOUGH_MEMORY;
  *engineHandle = h;
  return ERROR_SUCCESS;
}

DWORD WINAPI FwpmEngineClose0(HANDLE engineHandle) {
  DWORD error = ERROR_SUCCESS;
  // The lookup comes first so that a handle to some other kind of object is refused, not closed.
  // Its temporary reference is gone before CloseHandle runs.
  if (!platform::engineFor(engineHandle, &error)) return error;
  return CloseHandle(engineHandle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
