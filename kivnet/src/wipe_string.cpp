#include "kivnet/wipe_string.h"

#include <sodium.h>

namespace kiv {

void wipeString(std::string& text) {
  if (!text.empty()) sodium_memzero(&text[0], text.size());
  text.clear();
}

void SecretString::take(std::string& from) noexcept {
  // A long text hands over its one allocation; a short one lives inside the
  // string object, so it is copied and the original wiped.
  static const size_t kInlineCapacity = std::string().capacity();
  if (from.capacity() > kInlineCapacity) {
    text_ = std::move(from);
  } else {
    text_.assign(from);
    wipeString(from);
  }
}

}  // namespace kiv
