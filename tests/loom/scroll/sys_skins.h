// The built-in skins for tests: the scroll bars draw with the system scroll-bar skin.
#pragma once

#include "SApplication.h"

namespace scroll_test {

// Installs an image decoder and loads the system resources from the library placed beside
// the test; false when either is missing.
bool LoadSystemSkins(LOOM::SApplication* app);

}  // namespace scroll_test
