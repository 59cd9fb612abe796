#include <cpuid.h>
#include <volumeinfo.h>
#include <windows.h>

#include <cstdio>

#include "app/app_context.h"

// Nothing is hashed: the id changes with the processor's vendor and with a new system
// installation, and a stored user is then signed out.
std::string makeDeviceId() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(0, &eax, &ebx, &ecx, &edx);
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
