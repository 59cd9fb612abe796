/*
 * Finds a skin by name and scale in the skin pools and hands it out only if it is of the class the
 * caller asks for. The out parameter is written on success alone, so on either failure the
 * caller's variable keeps its value.
 */
#include "control/ext/AnimationSkinLookup.h"

#include "SLog.h"
#include "SSkinPoolMgr.h"

namespace LOOM {

AnimationSkinLookup FindAnimationSkin(const wchar_t* name, int scale, const wchar_t* classTag, ISkinObj** skin) {
    SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
    ISkinObj* found = pools && name ? pools->GetSkin(name, scale) : nullptr;
    if (!found) {
        LOOM_LOG(kLogWarning, "LOOM::FindAnimationSkin", "no skin \"%S\"", name ? name : L"");
        return AnimationSkinLookup::kNotFound;
    }
    if (!found->IsClassName(classTag)) {
        LOOM_LOG(kLogWarning, "LOOM::FindAnimationSkin", "skin \"%S\" is not a %S skin: refused", name, classTag);
        return AnimationSkinLookup::kWrongClass;
    }
    *skin = found;
    return AnimationSkinLookup::kAccepted;
}

}  // namespace LOOM
