#include "kivnet/wipe_string.h"

#include <sodium.h>

namespace kiv {

void wipeString(std::string& text) {
  if (!text.empty()) sodium_memzero(&text[0], text.size());
  text.clear();
}

}  // namespace kiv
