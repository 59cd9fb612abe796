/*
 * Keeps a mutex-guarded list of condition fields and consults it in front of the engine's
 * FwpmFilterAdd0: a filter that uses a listed field is turned away before the engine sees it, and
 * other calls go through with their arguments unchanged.
 */
#include "wfp_faults.h"

#include <fwpmu.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex gRefusedLock;
std::vector<GUID> gRefusedFields;

bool refusedField(const FWPM_FILTER0* filter) {
  std::lock_guard<std::mutex> g(gRefusedLock);
  // A null filter or null condition array counts as not refused, so such a call still reaches the
  // engine.
  for (UINT32 i = 0; filter && filter->filterCondition && i < filter->numFilterConditions; ++i) {
    if (std::find(gRefusedFields.begin(), gRefusedFields.end(), filter->filterCondition[i].fieldKey) !=
        gRefusedFields.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace wfpfaults {

void refuseFilterField(const GUID& field, bool refused) {
  std::lock_guard<std::mutex> g(gRefusedLock);
  // Erasing first keeps at most one entry for a field, so a single call with false undoes repeated
  // calls with true.
  gRefusedFields.erase(std::remove(gRefusedFields.begin(), gRefusedFields.end(), field), gRefusedFields.end());
  if (refused) gRefusedFields.push_back(field);
}

}  // namespace wfpfaults

// The linker sends every call of FwpmFilterAdd0 here (--wrap), and __real_ to the engine's.
extern "C" {
DWORD WINAPI __real_FwpmFilterAdd0(HANDLE engineHandle, const FWPM_FILTER0* filter, PSECURITY_DESCRIPTOR sd,
                                   UINT64* id);

DWORD WINAPI __wrap_FwpmFilterAdd0(HANDLE engineHandle, const FWPM_FILTER0* filter, PSECURITY_DESCRIPTOR sd,
                                   UINT64* id) {
  if (refusedField(filter)) return ERROR_NOT_SUPPORTED;
  return __real_FwpmFilterAdd0(engineHandle, filter, sd, id);
}
}
