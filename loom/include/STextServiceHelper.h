// The text-services library, loaded once for the application: the rich-edit fields make
// their text objects through it.
#pragma once

#include <windows.h>
#include <richedit.h>
#include <textserv.h>

#include "SSingleton2.h"

namespace LOOM {

class STextServiceHelper : public SSingleton2<STextServiceHelper, 8> {
public:
    STextServiceHelper();
    ~STextServiceHelper() override;

    // A text object for the host, as CreateTextServices makes it; E_FAIL when the library or
    // its entry point is missing.
    HRESULT CreateTextServices(IUnknown* outer, ITextHost* host, IUnknown** out);
    BOOL IsAvailable() const { return create_ != nullptr; }

private:
    HMODULE library_ = nullptr;
    PCreateTextServices create_ = nullptr;
};

}  // namespace LOOM
