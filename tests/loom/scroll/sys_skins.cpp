/*
 * Sets a GDI+ image decoder on the application's render factory, then loads the system resources
 * out of the resource DLL; a step that fails ends the load with false.
 */
#include "sys_skins.h"

#include "IImgDecoder.h"
#include "IRender.h"
#include "ResourceLoaders.h"

namespace scroll_test {

bool LoadSystemSkins(LOOM::SApplication* app) {
    if (!app) return false;
    // The skins' pictures need a decoder.
    LOOM::IImgDecoderFactory* decoders = nullptr;
    if (!LOOM::CreateImgDecoderFactoryGdip(&decoders)) return false;
    app->GetRenderFactory()->SetImgDecoderFactory(decoders);
    // Drops the local reference; the render factory has to hold its own from here on.
    decoders->Release();
    HMODULE library = LoadLibraryW(L"loom-sys-resource.dll");
    if (!library) return false;
    LOOM::IResProvider* provider = nullptr;
    if (!LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &provider)) return false;
    provider->Init(reinterpret_cast<WPARAM>(library), 0);
    // Zero means success here.
    const bool ok = app->LoadSystemResources(provider) == 0;
    provider->Release();
    return ok;
}

}  // namespace scroll_test
