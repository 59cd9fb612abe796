/*
 * Loads riched20.dll at run time and forwards CreateTextServices to the entry point found there,
 * so a missing library or export is logged and later gives callers E_FAIL.
 */
#include "STextServiceHelper.h"

#include "SLog.h"

namespace LOOM {

STextServiceHelper::STextServiceHelper() {
    library_ = LoadLibraryW(L"riched20.dll");
    if (!library_) {
        LOOM_LOG(kLogError, "LOOM::STextServiceHelper::STextServiceHelper", "riched20.dll could not be loaded");
        return;
    }
    create_ = reinterpret_cast<PCreateTextServices>(
        reinterpret_cast<void (*)()>(GetProcAddress(library_, "CreateTextServices")));
    if (!create_) LOOM_LOG(kLogError, "LOOM::STextServiceHelper::STextServiceHelper", "riched20.dll has no CreateTextServices");
}

STextServiceHelper::~STextServiceHelper() {
    if (library_) FreeLibrary(library_);
    // create_ points into the unloaded library, so it is cleared together with the handle.
    library_ = nullptr;
    create_ = nullptr;
}

HRESULT STextServiceHelper::CreateTextServices(IUnknown* outer, ITextHost* host, IUnknown** out) {
    if (!create_) return E_FAIL;
    return create_(outer, host, out);
}

}  // namespace LOOM
