/*
 * Forwards image and skin requests to the application's singletons, answering null when the
 * singleton does not exist or the argument is null.
 */
#include "SkinServices.h"

#include "SApplication.h"
#include "SResProviderMgr.h"

namespace LOOM {

IBitmap* LoadSkinImage(const wchar_t* reference) {
    SResProviderMgr* resources = SResProviderMgr::GetSingletonPtr();
    return resources && reference ? resources->LoadImageRef(reference) : nullptr;
}

ISkinObj* CreateSkinByTag(const wchar_t* tag) {
    SApplication* app = SApplication::GetSingletonPtr();
    return app && tag ? app->CreateSkinByTag(tag) : nullptr;
}

}  // namespace LOOM
