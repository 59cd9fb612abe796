// Reading one variable of the program's environment, as GetEnvironmentVariableA answers:
// the length without the terminator, the size needed when the buffer is too small, 0 when
// the variable is not set (last error ERROR_ENVVAR_NOT_FOUND).
#pragma once

#include <windef.h>

DWORD environment_variable(const char* name, char* buffer, DWORD size);
