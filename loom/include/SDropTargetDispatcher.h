// The one drop target of a host window: it hands each drag-and-drop call to the target that the
// window under the cursor registered.
#pragma once

#include <windows.h>

#include <oleidl.h>

#include "SHashMap.h"
#include "SWindowMgr.h"

namespace LOOM {

class SWindow;

class SDropTargetDispatcher : public IDropTarget {
public:
    explicit SDropTargetDispatcher(SWindow* root);
    ~SDropTargetDispatcher();

    SDropTargetDispatcher(const SDropTargetDispatcher&) = delete;
    SDropTargetDispatcher& operator=(const SDropTargetDispatcher&) = delete;

    // FALSE when the window already has a target.
    BOOL Register(SWND window, IDropTarget* target);
    BOOL Revoke(SWND window);
    SWND GetCurrentWindow() const { return current_; }

    // IUnknown: the dispatcher lives inside its container and is not counted.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // IDropTarget.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

private:
    IDropTarget* TargetOf(SWND window) const;
    void ReleaseData();
    SWND WindowAt(POINTL screen) const;

    SHashMap<SWND, IDropTarget*> targets_;
    IDataObject* data_ = nullptr;
    SWND current_ = 0;
    SWindow* root_;
};

}  // namespace LOOM
