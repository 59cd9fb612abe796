// The virtual key of an X key, from the key's unshifted symbol (US-like layouts: letters,
// digits, punctuation, function and editing keys, the numeric pad and the modifiers).
#ifndef HARLUNE_PLATFORM_DISPLAY_X_KEYS_LINUX_H
#define HARLUNE_PLATFORM_DISPLAY_X_KEYS_LINUX_H

#include <windows.h>

namespace platform {
namespace display {

// 0 when the symbol has no virtual key of its own (letters of other scripts, for example).
UINT VirtualKeyOf(unsigned long keysym);

}  // namespace display
}  // namespace platform

#endif
