// The message box as a window on the display: the text wrapped between words, the icon its
// type asks for, and its buttons; modal to its owner until a button answers it.
#pragma once

#include <platform/user_hooks.h>

namespace platform {
namespace user {

// Shows the box and runs its own message loop; the id of the button chosen, 0 when the box
// could not be shown.
int RunMessageBoxWindow(const MessageBoxCall& call);

}  // namespace user
}  // namespace platform
