// The events of the tab control: the selection's changing (which a subscriber may veto) and
// changed pair, and the mouse entering and leaving a tab.
#pragma once

#include "EventArgs.h"

namespace LOOM {

class EventTabSelChanging : public EventArgs {
    LOOM_EVENT_CLASS(11000, L"on_tab_sel_changing")
    using EventArgs::EventArgs;
    int oldSel_ = -1;
    int newSel_ = -1;
    BOOL cancel_ = FALSE;  // a subscriber sets it to keep the old page
};

class EventTabSelChanged : public EventArgs {
    LOOM_EVENT_CLASS(11001, L"on_tab_sel_changed")
    using EventArgs::EventArgs;
    int oldSel_ = -1;
    int newSel_ = -1;
};

class EventTabItemHover : public EventArgs {
    LOOM_EVENT_CLASS(11002, L"on_tab_item_hover")
    using EventArgs::EventArgs;
    int index_ = -1;
};

class EventTabItemLeave : public EventArgs {
    LOOM_EVENT_CLASS(11003, L"on_tab_item_leave")
    using EventArgs::EventArgs;
    int index_ = -1;
};

}  // namespace LOOM
