#include <winsock2.h>
#include <windows.h>
#include <intrin.h>

#include <cstdio>

#include "app/app_context.h"

// Nothing is hashed: the id changes with the processor's vendor and with a new system
// installation, and a stored user is then signed out.
std::string makeDeviceId() {
  int info[4] = {};
  __cpuid(info, 0);
  const unsigned eax = static_cast<unsigned>(info[0]), ebx = static_cast<unsigned>(info[1]),
                 ecx = static_cast<unsigned>(info[2]), edx = static_cast<unsigned>(info[3]);
  char volumeName[128];
  char fileSystem[128];
  DWORD serial = 0;
  if (!GetVolumeInformationA("C:\\", volumeName, sizeof volumeName, &serial, nullptr, nullptr, fileSystem,
                             sizeof fileSystem)) {
    serial = 0;
  }
  char id[64];
  std::snprintf(id, sizeof id, "%08x%08x%08x%08x%010u", eax, ebx, ecx, edx, static_cast<unsigned>(serial));
  return id;
}
