/*
 * Kills the timers still in the map, whose keys are timer ids.
 */
#include "SScriptTimer.h"

namespace LOOM {

SScriptTimer::~SScriptTimer() {
    for (auto* node = GetMap()->FirstNode(); node; node = GetMap()->NextNode(node)) {
        ::KillTimer(nullptr, node->key_);
    }
}

}  // namespace LOOM
