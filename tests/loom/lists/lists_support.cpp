/*
 * Sends mouse input directly to the window as a message, packing coordinates into 16-bit halves.
 */
#include "lists_support.h"

namespace lists_test {

void Mouse(LOOM::SWindow* window, UINT message, int x, int y, WPARAM keys) {
    window->SendSwndMessage(message, keys, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

}  // namespace lists_test
