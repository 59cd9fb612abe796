/*
 * Replaces a device type that starts with tun or tap by the name of the computer's TAP adapter,
 * provided there is exactly one. Other input, null included, is returned as it came.
 */
#include <cstring>

#include "tunproxy/log.h"
#include "tunproxy/tap_adapter.h"
#include "tunproxy/tun.h"

namespace {

constexpr int NAME_SIZE = 256;
// A text, not a null pointer: callers get it when there is no adapter or more than one.
constexpr char NO_NAME[] = "NULL";

}  // namespace

const char* guess_tap_adapter_name(const char* dev_type_name, mem_arena* arena) {
  if (dev_type_name == nullptr || (strncmp(dev_type_name, "tun", 3) != 0 && strncmp(dev_type_name, "tap", 3) != 0)) {
    return dev_type_name;
  }
  const tap_adapter_entry* adapters = tap_adapter_list(arena);
  const connection_name_entry* names = network_connection_names(arena);
  auto* actual_name = static_cast<char*>(arena_alloc(arena, NAME_SIZE));
  if (adapters == nullptr) {
    ENGINE_LOG(M_FATAL,
               "There are no TAP-Windows adapters on this system.  You should be able to create a TAP-Windows "
               "adapter by going to Start -> All Programs -> TAP-Windows -> Utilities -> Add a new TAP-Windows "
               "virtual ethernet adapter.");
    return NO_NAME;
  }
  const char* guid = tap_device_guid(0, actual_name, NAME_SIZE, adapters, names, arena);
  // Asking for a second adapter shows whether the choice is unique; no name is needed for that.
  if (guid == nullptr || tap_device_guid(1, nullptr, 0, adapters, names, arena) != nullptr) {
    return NO_NAME;
  }
  // An adapter really named NULL would look like NO_NAME, so its GUID is returned.
  return strcmp(actual_name, NO_NAME) == 0 ? guid : actual_name;
}
