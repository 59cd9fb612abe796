/*
 * Serves as the edit field inside a combo box and passes on to its owner what concerns the whole
 * control.
 */
#include "control/SComboEdit.h"

#include "control/RichEditEvents.h"
#include "control/SComboBase.h"

namespace LOOM {

SComboEdit::SComboEdit(SComboBase* owner) { SetOwner(owner); }

BOOL SComboEdit::FireEvent(EventArgs* args) {
    if (args->GetID() == EventRENotify::EventID) {
        if (SWindow* combo = GetOwner()) {
            // Listeners see the notification under the combo's id and name; other events keep
            // their own.
            args->idFrom_ = combo->GetID();
            args->nameFrom_ = combo->GetName();
        }
    }
    return SEdit::FireEvent(args);
}

BOOL SComboEdit::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    SWindow* combo = GetOwner();
    switch (message) {
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE: {
        const BOOL handled = SEdit::HandleSwndMessage(message, wParam, lParam, result);
        // The combo hears of the hover too, but the caller gets the edit's own result.
        if (combo) combo->SendSwndMessage(message, wParam, lParam);
        return handled;
    }
    // Down and Escape bypass the edit. Without an owner they reach it as ordinary keys.
    case WM_KEYDOWN:
        if (combo && (wParam == VK_DOWN || wParam == VK_ESCAPE)) {
            result = combo->SendSwndMessage(message, wParam, lParam);
            SetMsgHandled(TRUE);
            return TRUE;
        }
        break;
    default: break;
    }
    return SEdit::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
