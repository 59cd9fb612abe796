// The events of the text fields: a key pressed in a field (a subscriber may keep the key
// from the text), a notification of the text services, and a command of the context menu.
#pragma once

#include "EventArgs.h"

namespace LOOM {

class EventKeyDown : public EventArgs {
    LOOM_EVENT_CLASS(8200, L"on_key_down")
    using EventArgs::EventArgs;
    UINT nChar_ = 0;
    UINT nFlags_ = 0;      // the high word of the key message's lParam
    BYTE bCancel_ = 0;     // set by a subscriber: the field leaves the key alone
};

class EventRENotify : public EventArgs {
    LOOM_EVENT_CLASS(16000, L"on_richedit_notify")
    using EventArgs::EventArgs;
    DWORD iNotify_ = 0;    // EN_CHANGE and the other EN_ codes
    void* pv_ = nullptr;
    HRESULT hr_ = 0;       // what the text services are answered
};

class EventREMenu : public EventArgs {
    LOOM_EVENT_CLASS(16001, L"on_richedit_menu")
    using EventArgs::EventArgs;
    UINT uCmd_ = 0;        // the chosen command, 0 when none
};

}  // namespace LOOM
