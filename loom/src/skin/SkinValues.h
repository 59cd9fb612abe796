// Arithmetic the skins share.
#pragma once

namespace LOOM {

// Scales a pixel length from one display scale to another, rounding to nearest.
int ScaleLength(int length, int toScale, int fromScale);

}  // namespace LOOM
