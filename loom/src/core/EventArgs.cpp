/*
 * Takes ID and name from the sender, or 0 and null without one.
 */
#include "EventArgs.h"

namespace LOOM {

EventArgs::EventArgs(IObject* sender)
    : idFrom_(sender ? sender->GetID() : 0), nameFrom_(sender ? sender->GetName() : nullptr), sender_(sender) {}

}  // namespace LOOM
