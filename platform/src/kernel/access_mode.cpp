/*
 * Derives POSIX file modes from Windows security attributes and manages the process's umask.
 * startingUmask reports the mask that usePrivateDefaultAccess replaced or, before that call, the
 * current one.
 */
#include <platform/access_mode.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>

namespace platform {

mode_t accessModeOf(const SECURITY_ATTRIBUTES* attributes, mode_t ownerMode) {
  ownerMode &= S_IRWXU;
  if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr) {
    const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(attributes->lpSecurityDescriptor);
    // A DACL that is present but null grants everyone access, so the owner's bits are repeated for
    // group and others: 0600 becomes 0666.
    if ((sd->Control & SE_DACL_PRESENT) && sd->Dacl == nullptr) {
      return ownerMode | (ownerMode >> 3) | (ownerMode >> 6);
    }
  }
  return ownerMode;
}

bool applyAccessMode(int fd, mode_t mode) { return fchmod(fd, mode) == 0; }

namespace {

// -1 means nothing is recorded yet; a real mask is not negative.
std::atomic<int> gStartingUmask{-1};

// Read without changing it: umask() would change it for every thread meanwhile.
mode_t currentUmask() {
  FILE* status = fopen("/proc/self/status", "re");
  // Stands when the file cannot be opened or has no Umask line.
  unsigned mask = 022;
  if (status != nullptr) {
    char line[256];
    while (fgets(line, sizeof line, status) != nullptr) {
      if (sscanf(line, "Umask: %o", &mask) == 1) break;
    }
    fclose(status);
  }
  return static_cast<mode_t>(mask);
}

}  // namespace

void usePrivateDefaultAccess() {
  const mode_t found = umask(S_IRWXG | S_IRWXO);
  int unset = -1;
  // Only the first call records, since a later one would find the private mask.
  gStartingUmask.compare_exchange_strong(unset, static_cast<int>(found));
}

mode_t startingUmask() {
  const int found = gStartingUmask.load();
  return found >= 0 ? static_cast<mode_t>(found) : currentUmask();
}

}  // namespace platform
