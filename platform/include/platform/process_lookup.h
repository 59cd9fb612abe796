// Internal to the platform layer and its tests: how a process opened by its id is asked for.
// A process descriptor (pidfd) pins it; where none can be had (the id is a thread's, or the
// kernel or a system-call filter refuses them) /proc is asked instead.
// Thread: any.
#ifndef HARLUNE_PLATFORM_PROCESS_LOOKUP_H
#define HARLUNE_PLATFORM_PROCESS_LOOKUP_H

#include <sys/types.h>

#include <functional>

namespace platform {
namespace process_lookup {

// How a process descriptor is opened (pidfd_open by default): a descriptor, or -1 with errno
// set. A test stands in one that fails as a kernel without them does. Null returns to the
// default.
void setDescriptorOpening(std::function<int(pid_t)> opening);

}  // namespace process_lookup
}  // namespace platform

#endif
