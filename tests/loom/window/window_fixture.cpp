#include "window_fixture.h"

#include "IImgDecoder.h"
#include "ResourceLoaders.h"
#include "SObjectFactory.h"

namespace window_test {

using namespace LOOM;

namespace {

// Two classes of the tests' own, so that class defaults and their inheritance along base
// tags can be seen without touching plain windows.
class TestBase : public SWindow {
    LOOM_CLASS_NAME(TestBase, SWindow, L"testbase", kObjectKindWindow)
};

class TestPanel : public TestBase {
    LOOM_CLASS_NAME(TestPanel, TestBase, L"testpanel", kObjectKindWindow)
};

SApplication* MakeApp() {
    IRenderFactory* factory = nullptr;
    if (!CreateRenderFactoryGdi(&factory)) return nullptr;
    IImgDecoderFactory* decoders = nullptr;
    if (CreateImgDecoderFactoryGdip(&decoders)) {
        factory->SetImgDecoderFactory(decoders);
        decoders->Release();
    }
    auto* app = new SApplication(factory, GetModuleHandleW(nullptr));
    factory->Release();
    app->AddClassFactory<TestBase>(L"window");
    app->AddClassFactory<TestPanel>(L"testbase");
    IResProvider* provider = nullptr;
    if (CreateResProviderOfType(0, &provider)) {
        provider->Init(reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), 0);
        app->AddResProvider(provider, L"uidef:xml_window_test");
        provider->Release();
    }
    return app;
}

}  // namespace

SApplication* App() {
    // Lives for the whole test program, as the application object does in the program.
    static SApplication* app = MakeApp();
    return app;
}

}  // namespace window_test
