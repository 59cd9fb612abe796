// Internal to the platform layer: a file the program ships with, read from beside the running
// program only where no user but root or the program's own can change it (the same rule the
// layer's stand-in programs beside it meet), checked on the very descriptor that is then read.
// Thread: any.
#ifndef HARLUNE_PLATFORM_BESIDE_PROGRAM_H
#define HARLUNE_PLATFORM_BESIDE_PROGRAM_H

#include <string>

#include "platform/unique_fd.h"

namespace platform {

// `name` (a file name, no folder) beside the running program, opened for reading without
// following a link at that name. Neither its folder nor the file may be changed by a user other
// than root or this program's, and the file must be a regular one. Empty on failure: `*why` says
// why, or stays empty when there is no such file at all.
UniqueFd openBesideProgram(const char* name, std::string* why);

}  // namespace platform

#endif
