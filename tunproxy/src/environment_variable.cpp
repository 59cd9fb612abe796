// TEMPORARY SEAM: the platform layer has no GetEnvironmentVariableA yet. Until it has,
// the variable is read from the process environment directly, with the same answers; then
// the body becomes that call.
#include "tunproxy/environment_variable.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

DWORD environment_variable(const char* name, char* buffer, DWORD size) {
  const char* value = getenv(name);
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const size_t length = strlen(value);
  if (length + 1 > size) return static_cast<DWORD>(length + 1);
  memcpy(buffer, value, length + 1);
  return static_cast<DWORD>(length);
}
