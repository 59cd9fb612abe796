// The drop target a field registers when it accepts dropped text: it hands every call to the
// drop target of the field's text object.
#pragma once

#include <windows.h>
#include <oleidl.h>
#include <richedit.h>
#include <textserv.h>

namespace LOOM {

class SRicheditDropTarget : public IDropTarget {
public:
    explicit SRicheditDropTarget(ITextServices* services);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

private:
    virtual ~SRicheditDropTarget();

    ITextServices* services_;
    ULONG refs_ = 1;
};

}  // namespace LOOM
