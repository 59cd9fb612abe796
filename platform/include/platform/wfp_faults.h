// Internal to the platform layer and its tests: makes the filtering engine refuse filters
// that have a condition on a field, as a system without the means to filter on it does, so
// that callers' failure paths can be exercised.
#ifndef HARLUNE_PLATFORM_WFP_FAULTS_H
#define HARLUNE_PLATFORM_WFP_FAULTS_H

#include <guiddef.h>

namespace platform {

// FwpmFilterAdd0 of a filter with a condition on `field` fails with ERROR_NOT_SUPPORTED
// while it is refused.
void refuseFilterField(const GUID& field, bool refused);

}  // namespace platform

#endif
