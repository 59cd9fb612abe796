/*
 * Passes OLE drag and drop calls on to the drop target of a windowless text object. Each call
 * fetches that target, uses it once and releases it, so nothing but the text object itself is held
 * between calls. While a drag hovers, the reported effect is replaced by a copy; the drop itself
 * goes through with the effect it came with.
 */
#include "control/SRicheditDropTarget.h"

namespace LOOM {

namespace {

// The text object's drop target is asked for anew each time: it may change with the text.
// forwarded tells whether the call reached it.
template <class Call>
HRESULT Forward(ITextServices* services, Call call, bool* forwarded = nullptr) {
    IDropTarget* target = nullptr;
    HRESULT hr = services->TxGetDropTarget(&target);
    // Success without a target is turned into E_FAIL, so callers see a failure and forwarded stays
    // false.
    if (FAILED(hr) || !target) return FAILED(hr) ? hr : E_FAIL;
    hr = call(target);
    // TxGetDropTarget hands out a counted reference, which must be given back after each call.
    target->Release();
    if (forwarded) *forwarded = true;
    return hr;
}

}  // namespace

// The reference keeps the text object alive for as long as OLE holds this drop target.
SRicheditDropTarget::SRicheditDropTarget(ITextServices* services) : services_(services) { services_->AddRef(); }

SRicheditDropTarget::~SRicheditDropTarget() { services_->Release(); }

HRESULT STDMETHODCALLTYPE SRicheditDropTarget::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *ppv = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE SRicheditDropTarget::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE SRicheditDropTarget::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;  // the last Release frees the object
    return left;
}

HRESULT STDMETHODCALLTYPE SRicheditDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
    bool forwarded = false;
    HRESULT hr = Forward(services_, [&](IDropTarget* t) { return t->DragEnter(data, keys, pt, effect); }, &forwarded);
    // Set after the call, since the text object's target writes its own choice to the same place.
    // When no target was reached the effect is left alone.
    if (forwarded && effect) *effect = DROPEFFECT_COPY;
    return hr;
}

HRESULT STDMETHODCALLTYPE SRicheditDropTarget::DragOver(DWORD keys, POINTL pt, DWORD* effect) {
    bool forwarded = false;
    HRESULT hr = Forward(services_, [&](IDropTarget* t) { return t->DragOver(keys, pt, effect); }, &forwarded);
    if (forwarded && effect) *effect = DROPEFFECT_COPY;
    return hr;
}

HRESULT STDMETHODCALLTYPE SRicheditDropTarget::DragLeave() {
    return Forward(services_, [](IDropTarget* t) { return t->DragLeave(); });
}

HRESULT STDMETHODCALLTYPE SRicheditDropTarget::Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
    // Nothing was agreed on, so the text object does not see the drop.
    if (effect && *effect == DROPEFFECT_NONE) return S_FALSE;
    return Forward(services_, [&](IDropTarget* t) { return t->Drop(data, keys, pt, effect); });
}

}  // namespace LOOM
