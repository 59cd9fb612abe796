// Says which font folders the drawing layer's configuration names, one a line: copied into
// folders of a test's making, it shows whether the configuration beside it was read.
#include <cstdio>

#include "font_config.h"

int main() {
  FcConfig* config = platform_gdi::LoadFontConfig();
  if (config == nullptr) return 1;
  FcStrList* dirs = FcConfigGetFontDirs(config);
  while (FcChar8* dir = FcStrListNext(dirs)) printf("%s\n", reinterpret_cast<const char*>(dir));
  FcStrListDone(dirs);
  return 0;
}
