#ifndef HARLUNE_PLATFORM_VOLUME_MACHINE_ID_H
#define HARLUNE_PLATFORM_VOLUME_MACHINE_ID_H

#include <cstdint>

namespace platform {
namespace volume {

// The first 32 bits of the machine id (its first eight hexadecimal digits); false when no
// machine id can be read.
bool machineSerial(uint32_t& serial);

}  // namespace volume
}  // namespace platform

#endif
