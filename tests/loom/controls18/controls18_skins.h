// Skins with picture sizes for the controls that lay themselves out by their skins' sizes.
#pragma once

namespace control_test {

// Pushes the pool once per program: "slider.thumb" 10x16, "slider.rail" 10x4,
// "slider.fill", "split.sep", "day" (three states).
void PushControls18Skins();

}  // namespace control_test
