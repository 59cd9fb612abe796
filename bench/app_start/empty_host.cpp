// The yardstick of the start-up measurements: a process that brings up the framework and shows
// one empty host window of the login window's size, then waits to be ended.
#include <windows.h>

#include "IImgDecoder.h"
#include "IRender.h"
#include "ResourceLoaders.h"
#include "SApplication.h"
#include "SHostWnd.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  LOOM::IRenderFactory* factory = nullptr;
  LOOM::CreateRenderFactoryGdi(&factory);
  LOOM::IImgDecoderFactory* decoders = nullptr;
  LOOM::CreateImgDecoderFactoryGdip(&decoders);
  factory->SetImgDecoderFactory(decoders);
  auto* app = new LOOM::SApplication(factory, instance, L"LOOMHOST");
  LOOM::IResProvider* resources = nullptr;
  LOOM::CreateResProviderOfType(0, &resources);
  resources->Init(reinterpret_cast<WPARAM>(instance), 0);
  app->AddResProvider(resources, nullptr);
  int result = 0;
  {
    LOOM::SHostWnd host(L"LAYOUT:XML_EMPTY");
    host.Create(nullptr, 0, 0, 0, 0);
    host.CenterOnOwner();
    ShowWindow(host.GetHwnd(), SW_SHOWNORMAL);
    result = app->RunMessageLoop(host.GetHwnd());
  }
  delete app;
  resources->Release();
  decoders->Release();
  factory->Release();
  return result;
}
