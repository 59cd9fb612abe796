/*
 * Builds one GDI-drawing application on the first call and returns that same pointer on later
 * calls, never deleting it.
 */
#include "LoomApp.h"

#include <windows.h>

namespace bench {

LOOM::SApplication* LoomApp() {
    static LOOM::SApplication* app = [] {
        LOOM::IRenderFactory* factory = nullptr;
        LOOM::CreateRenderFactoryGdi(&factory);
        auto* made = new LOOM::SApplication(factory, GetModuleHandleW(nullptr));
        factory->Release();
        return made;
    }();
    return app;
}

}  // namespace bench
