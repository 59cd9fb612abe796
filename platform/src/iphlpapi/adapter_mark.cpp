#include "adapter_mark.h"

#include <cstring>

namespace {

constexpr char kMarkPrefix[] = "harlune-adapter:";

}  // namespace

std::string adapter_mark(const char* interface_name) { return std::string(kMarkPrefix) + interface_name; }

bool adapter_marked(const char* interface_name, const char* alias) {
  if (interface_name == nullptr || alias == nullptr) return false;
  const size_t prefix = sizeof(kMarkPrefix) - 1;
  return strncmp(alias, kMarkPrefix, prefix) == 0 && *interface_name != '\0' &&
         strcmp(alias + prefix, interface_name) == 0;
}
