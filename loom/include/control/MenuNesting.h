// How deep menus nest. Each level of a menu is a menu handle or window of its own, built, shown
// and freed level by level; a sub-menu that would lie deeper is left out. No person
// opens this many levels, and a document that nests thousands would otherwise take the stack.
#pragma once

namespace LOOM {

constexpr int kDeepestMenuLevel = 32;  // the top menu is level 1

}  // namespace LOOM
