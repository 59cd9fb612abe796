// Internal to the platform layer and its tests: where the machine id is read from.
#ifndef HARLUNE_PLATFORM_MACHINE_ID_H
#define HARLUNE_PLATFORM_MACHINE_ID_H

#include <string>
#include <vector>

namespace platform {
namespace volume {

// The files tried in order, the first readable one wins; by default /etc/machine-id, then
// /var/lib/dbus/machine-id. An empty list returns to the default.
void setMachineIdFiles(const std::vector<std::string>& paths);

}  // namespace volume
}  // namespace platform

#endif
