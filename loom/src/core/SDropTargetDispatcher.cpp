/*
 * Spreads one OLE drop target over the child windows of a root: it finds the child under the
 * pointer and passes the drag to the target registered for it. current_ is the child last hit and
 * data_ the dragged object, held from DragEnter until DragLeave or Drop. Both are cleared at the
 * end, so the next drag begins with DragEnter for its first child.
 */
#include "SDropTargetDispatcher.h"

#include "SWindow.h"

namespace LOOM {

SDropTargetDispatcher::SDropTargetDispatcher(SWindow* root) : root_(root) {}

SDropTargetDispatcher::~SDropTargetDispatcher() {
    ReleaseData();
    for (auto* node = targets_.FirstNode(); node; node = targets_.NextNode(node)) node->value_->Release();
    targets_.RemoveAll();
}

// A window has one target at most; a second registration is refused until Revoke. The reference
// taken here is given back by Revoke or by the destructor.
BOOL SDropTargetDispatcher::Register(SWND window, IDropTarget* target) {
    if (!target || targets_.Lookup(window)) return FALSE;
    target->AddRef();
    targets_.ValueAt(window) = target;
    return TRUE;
}

BOOL SDropTargetDispatcher::Revoke(SWND window) {
    IDropTarget* target = TargetOf(window);
    if (!target) return FALSE;
    targets_.RemoveKey(window);
    target->Release();
    return TRUE;
}

HRESULT SDropTargetDispatcher::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        return S_OK;
    }
    // A success code here would leave the caller with an unset pointer.
    *object = nullptr;
    return E_NOINTERFACE;
}

// Window 0 stands for no window, so callers can pass current_ unchecked.
IDropTarget* SDropTargetDispatcher::TargetOf(SWND window) const {
    auto* node = window ? targets_.Lookup(window) : nullptr;
    return node ? node->value_ : nullptr;
}

void SDropTargetDispatcher::ReleaseData() {
    if (data_) data_->Release();
    data_ = nullptr;
}

SWND SDropTargetDispatcher::WindowAt(POINTL screen) const {
    POINT pt{screen.x, screen.y};
    ISwndContainer* container = root_->GetContainer();
    if (container) ScreenToClient(container->GetHostWindow(), &pt);
    return root_->HitTestChild(pt, FALSE);
}

HRESULT SDropTargetDispatcher::DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
    // The new object is referenced before the old one is released, so passing the same object
    // twice does not destroy it.
    if (data) data->AddRef();
    ReleaseData();
    data_ = data;
    return DragOver(keyState, pt, effect);
}

HRESULT SDropTargetDispatcher::DragOver(DWORD keyState, POINTL pt, DWORD* effect) {
    if (effect) *effect = DROPEFFECT_NONE;
    const SWND hit = WindowAt(pt);
    if (hit != current_) {
        if (IDropTarget* old = TargetOf(current_)) old->DragLeave();
        current_ = hit;
        // OLE gives no data object with DragOver, so a child entered in mid-drag gets the one kept
        // in data_.
        if (IDropTarget* target = TargetOf(current_)) target->DragEnter(data_, keyState, pt, effect);
    } else if (IDropTarget* target = TargetOf(current_)) {
        target->DragOver(keyState, pt, effect);
    }
    return S_OK;
}

HRESULT SDropTargetDispatcher::DragLeave() {
    // The window under the drag is told, so that its feedback ends and the next drag over it
    // starts with DragEnter.
    if (IDropTarget* target = TargetOf(current_)) target->DragLeave();
    current_ = 0;
    ReleaseData();
    return S_OK;
}

HRESULT SDropTargetDispatcher::Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
    // The drop goes to the child found by the last DragOver, without a new hit test.
    if (IDropTarget* target = TargetOf(current_)) target->Drop(data, keyState, pt, effect);
    current_ = 0;
    ReleaseData();
    return S_OK;
}

}  // namespace LOOM
