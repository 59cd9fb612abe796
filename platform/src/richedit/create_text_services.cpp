// The entry point of "riched20.dll": a text object for a host.
#include <textserv.h>

#include <new>

#include "text_services.h"

extern "C" HRESULT STDMETHODCALLTYPE CreateTextServices(IUnknown* punkOuter, ITextHost* pITextHost,
                                                        IUnknown** ppUnk) {
    if (ppUnk == nullptr) return E_INVALIDARG;
    *ppUnk = nullptr;
    // Aggregation is not offered.
    if (punkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    if (pITextHost == nullptr) return E_INVALIDARG;
    auto* services = new (std::nothrow) platform_richedit::TextServices(pITextHost);  // COM: freed by the caller's Release
    if (services == nullptr) return E_OUTOFMEMORY;
    *ppUnk = services;
    return S_OK;
}
