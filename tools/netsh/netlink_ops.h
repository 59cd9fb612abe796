// Carrying the commands out on the kernel's tables, through rtnetlink.
#pragma once

#include <string>

#include "command.h"

namespace netsh {

// Returns false with a message.
bool execute(const Command& command, std::string* error);

}  // namespace netsh
