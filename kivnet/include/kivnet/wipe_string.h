// Secrets in byte strings are overwritten before their memory is let go.
#pragma once

#include <string>

namespace kiv {

// Zeroes every byte the string holds, then empties it.
void wipeString(std::string& text);

}  // namespace kiv
