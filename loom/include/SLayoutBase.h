// The part every layout class shares: the window-facing operations adapt the window to an
// ILayoutHost and call the class's own Arrange and Measure, which tests and benchmarks can
// also drive with a host of their own.
#pragma once

#include <windows.h>

#include "ILayout.h"
#include "ILayoutHost.h"
#include "IObjRef.h"
#include "SObjectImpl.h"

namespace LOOM {

class SLayoutBase : public TObjRefImpl<SObjectImpl<ILayout>> {
public:
    void ArrangeChildren(SWindow* parent) override;
    void MeasureChildren(SIZE* out, SWindow* parent, int width, int height) const override;

    // Places the host's layout children.
    virtual void Arrange(ILayoutHost& host) const = 0;
    // The size the host's layout children need within width x height.
    virtual SIZE Measure(ILayoutHost& host, int width, int height) const = 0;

    // A layout has no attributes unless its class adds some.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override {
        return E_NOTIMPL;
    }
};

}  // namespace LOOM
