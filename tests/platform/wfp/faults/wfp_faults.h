// For tests only: makes the filtering engine refuse filters that have a condition on a field,
// as a system without the means to filter on it does, so that callers' failure paths can be
// exercised. A test that links platform_wfp_faults has every call of FwpmFilterAdd0 made
// through this seam (the linker wraps it); the shipped engine knows nothing of it. Any thread.
#ifndef HARLUNE_TESTS_PLATFORM_WFP_FAULTS_H
#define HARLUNE_TESTS_PLATFORM_WFP_FAULTS_H

#include <guiddef.h>

namespace wfpfaults {

// FwpmFilterAdd0 of a filter with a condition on `field` fails with ERROR_NOT_SUPPORTED
// while it is refused.
void refuseFilterField(const GUID& field, bool refused);

}  // namespace wfpfaults

#endif
