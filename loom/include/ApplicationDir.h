// The directory the application's files are found in.
#pragma once

#include <windows.h>

#include "TStringT.h"

namespace LOOM {

// The module's file name without its last path element (no trailing separator); empty when
// the name cannot be read.
TStringT<wchar_t> GetApplicationDir(HMODULE module);

}  // namespace LOOM
