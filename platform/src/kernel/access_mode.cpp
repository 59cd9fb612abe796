#include <platform/access_mode.h>

#include <sys/stat.h>

namespace platform {

mode_t accessModeOf(const SECURITY_ATTRIBUTES* attributes, mode_t ownerMode) {
  ownerMode &= S_IRWXU;
  if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr) {
    const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(attributes->lpSecurityDescriptor);
    if ((sd->Control & SE_DACL_PRESENT) && sd->Dacl == nullptr) {
      return ownerMode | (ownerMode >> 3) | (ownerMode >> 6);
    }
  }
  return ownerMode;
}

bool applyAccessMode(int fd, mode_t mode) { return fchmod(fd, mode) == 0; }

void usePrivateDefaultAccess() { umask(S_IRWXG | S_IRWXO); }

}  // namespace platform
