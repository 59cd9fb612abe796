// The two events of the combo boxes: the selection changed, and the drop-down is about to
// open (a subscriber may still fill or adjust the list).
#pragma once

#include "EventArgs.h"

namespace LOOM {

class SDropDownWnd;

class EventCBSelChange : public EventArgs {
    LOOM_EVENT_CLASS(19000, L"on_combobox_sel_change")
    using EventArgs::EventArgs;
    int curSel_ = -1;
};

class EventCBDropdown : public EventArgs {
    LOOM_EVENT_CLASS(19001, L"on_combobox_dropdown")
    using EventArgs::EventArgs;
    SDropDownWnd* dropDown_ = nullptr;
};

}  // namespace LOOM
