// Which fonts the text engine sees: the configuration the program ships with, beside it (so that
// which face draws a text does not depend on the machine), or a built-in one (the system's font
// folders, its cache only) where none is there or it may not be trusted. Nothing else (no build
// folder, no variable, no user's configuration) decides it.
// Thread: called once, under the text engine's lock.
#pragma once

#include <fontconfig/fontconfig.h>

namespace platform_gdi {

// The file name of the configuration the program ships with, beside the program.
constexpr char kFontConfigName[] = "fonts.conf";

// A configuration with its fonts built; the caller owns it. Never null unless fontconfig cannot
// build even the built-in one.
FcConfig* LoadFontConfig();

}  // namespace platform_gdi
