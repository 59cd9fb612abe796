// Where a window can keep the attributes applied to it, so that QueryAttribute answers them.
// The application object may carry a factory; none is installed in this program.
#pragma once

#include "IObjRef.h"
#include "TStringT.h"

namespace LOOM {

class SWindow;

struct IAttributeStorage : public IObjRef {
    virtual void OnSetAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value) = 0;
    // Empty when the attribute was never set.
    virtual TStringT<wchar_t> OnGetAttribute(const TStringT<wchar_t>& name) const = 0;
};

struct IAttributeStorageFactory : public IObjRef {
    // A new store for the window (one reference for the caller), told of the attribute that
    // made it; null when none can be made.
    virtual IAttributeStorage* CreateAttributeStorage(SWindow* owner, const TStringT<wchar_t>& name,
                                                      const TStringT<wchar_t>& value) = 0;
};

}  // namespace LOOM
