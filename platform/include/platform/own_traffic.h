// Internal to the platform layer and its tests: the socket mark that tells this program's
// own traffic apart. The filtering area sets it on every socket the winsock area opens.
#ifndef HARLUNE_PLATFORM_OWN_TRAFFIC_H
#define HARLUNE_PLATFORM_OWN_TRAFFIC_H

#include <cstdint>

namespace platform {

constexpr uint32_t kOwnTrafficMark = 0x48524c4e;

}  // namespace platform

#endif
