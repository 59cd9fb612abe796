// The selection events of the list view: the changing event, which a subscriber may cancel,
// and the changed event.
#pragma once

#include "EventArgs.h"

namespace LOOM {

class EventLVSelChanging : public EventArgs {
    LOOM_EVENT_CLASS(15100, L"on_listview_select_changing")
    using EventArgs::EventArgs;
    int oldSel_ = -1;
    int newSel_ = -1;
    BOOL cancel_ = FALSE;  // a subscriber sets it to keep the old selection
};

class EventLVSelChanged : public EventArgs {
    LOOM_EVENT_CLASS(15101, L"on_listview_select_changed")
    using EventArgs::EventArgs;
    int oldSel_ = -1;
    int newSel_ = -1;
};

}  // namespace LOOM
