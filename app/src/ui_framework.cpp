/*
 * Sets up what the program's windows are drawn and filled with, and takes it down again. start()
 * makes the image decoder and render factories, builds the application on them and then adds the
 * system resources, the program's own resources and the translator. Only a missing render factory
 * makes it fail; it goes on without any of the others. stop() serves a failed start and the
 * destructor alike.
 */
#include "app/ui_framework.h"

#include <cwchar>

#include "IImgDecoder.h"
#include "IRender.h"
#include "ResourceLoaders.h"
#include "SApplication.h"
#include "STranslatorMgr.h"
#include "app/app_log.h"
#include "control/ext/ExtControls.h"

namespace {

// Matches none of the names createDecoderFactory compares, so its last line, the GDI+ factory, is
// the one used.
const wchar_t kDecoderName[] = L"imgdecoder-gdip";

// The decoder factory the compiled-in name selects.
BOOL createDecoderFactory(LOOM::IImgDecoderFactory** out) {
  if (wcscmp(kDecoderName, L"imgdecoder-wic") == 0) return LOOM::CreateImgDecoderFactoryWic(out);
  if (wcscmp(kDecoderName, L"imgdecoder-stb") == 0) return LOOM::CreateImgDecoderFactoryStb(out);
  if (wcscmp(kDecoderName, L"imgdecoder-png") == 0) return LOOM::CreateImgDecoderFactoryPng(out);
  return LOOM::CreateImgDecoderFactoryGdip(out);
}

}  // namespace

UiFramework::UiFramework() = default;

UiFramework::~UiFramework() { stop(); }

bool UiFramework::start(HINSTANCE instance, bool programFolderIsOwn) {
  // app_ marks a finished start, so a second call changes nothing.
  if (app_ != nullptr) return true;
  createDecoderFactory(decoders_.Receive());
  LOOM::CreateRenderFactoryGdi(renderFactory_.Receive());
  if (renderFactory_ == nullptr) {
    APP_LOG(kAppLogError, "[wWinMain] no render factory: nothing can be drawn");
    // app_ is still null here, so a later start() begins again from the first step.
    stop();
    return false;
  }
  // Done before the application is built on the render factory.
  if (decoders_ != nullptr) renderFactory_->SetImgDecoderFactory(decoders_);

  app_ = std::make_unique<LOOM::SApplication>(renderFactory_, instance, L"LOOMHOST");
  LOOM::RegisterExtControls(*app_);

  // Needs app_, which takes the resources in.
  loadSystemResources(programFolderIsOwn);

  // If no provider can be made, the program's own resources are left out and start() still
  // succeeds.
  if (LOOM::CreateResProviderOfType(LOOM::kResProviderModule, resources_.Receive())) {
    resources_->Init(reinterpret_cast<WPARAM>(instance), 0);
    app_->AddResProvider(resources_, L"uidef:xml_init");
  }
  if (LOOM::CreateTranslatorMgr(translator_.Receive()) && translator_ != nullptr) app_->SetTranslator(translator_);
  return true;
}

// Without the library the program still runs, with the system's message boxes.
void UiFramework::loadSystemResources(bool programFolderIsOwn) {
  // A bare library name is looked for in the program's folder first, and loading a library runs
  // its code in this process. A folder where others can put files must therefore not be loaded
  // from.
  if (!programFolderIsOwn) {
    APP_LOG(kAppLogWarning,
            "[wWinMain] loom-sys-resource.dll not loaded: the program's folder is not its own; the system's message "
            "boxes are used");
    return;
  }
  HMODULE sysResource = LoadLibraryW(L"loom-sys-resource.dll");
  if (sysResource == nullptr) {
    // Missing or refused alike (the platform's log says why), the program goes on without it.
    APP_LOG(kAppLogWarning,
            "[wWinMain] loom-sys-resource.dll not loaded (error %lu): the program cannot find its system resources "
            "(skins, edit menu, message box); the system's message boxes are used",
            static_cast<unsigned long>(GetLastError()));
    return;
  }
  LOOM::SRefPtr<LOOM::IResProvider> provider;
  if (!LOOM::CreateResProviderOfType(LOOM::kResProviderModule, provider.Receive())) {
    APP_LOG(kAppLogError, "[wWinMain] no module resource provider for loom-sys-resource.dll");
    return;
  }
  provider->Init(reinterpret_cast<WPARAM>(sysResource), 0);
  // Zero means that everything was loaded; otherwise the value is a set of bits, which the log
  // shows in hex.
  const int failures = app_->LoadSystemResources(provider);
  // A refused library has said why already; one line is enough.
  if (failures != 0 && (failures & LOOM::kSysResourcesRefused) == 0)
    APP_LOG(kAppLogWarning, "[wWinMain] system resources incomplete (failures 0x%x)", failures);
}

// Releases in the reverse order of start(), the application first because it was built on the
// render factory. Members a failed start never filled are simply empty, and a second call finds
// nothing left to release.
void UiFramework::stop() {
  app_.reset();
  translator_.Reset();
  resources_.Reset();
  renderFactory_.Reset();
  decoders_.Reset();
}
