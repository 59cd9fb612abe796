// The "skin" attribute of the animation controls: a skin from the pools that must be of the
// control's animation class.
#pragma once

#include "ISkinObj.h"

namespace LOOM {

enum class AnimationSkinLookup { kNotFound, kWrongClass, kAccepted };

// Looks the skin up by name at the scale; *skin receives it only when it is of the class.
AnimationSkinLookup FindAnimationSkin(const wchar_t* name, int scale, const wchar_t* classTag, ISkinObj** skin);

}  // namespace LOOM
