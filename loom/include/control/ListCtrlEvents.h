// The events of the report list: the selection's changing (which a subscriber may veto) and
// changed pair, a row deleted, and a double click on a row.
#pragma once

#include "EventArgs.h"

namespace LOOM {

class EventLCSelChanging : public EventArgs {
    LOOM_EVENT_CLASS(13000, L"on_listctrl_sel_changing")
    using EventArgs::EventArgs;
    int newSel_ = -1;
    int oldSel_ = -1;
    BOOL cancel_ = FALSE;
};

class EventLCSelChanged : public EventArgs {
    LOOM_EVENT_CLASS(13001, L"on_listctrl_sel_changed")
    using EventArgs::EventArgs;
    int newSel_ = -1;
    int oldSel_ = -1;
};

class EventLCItemDeleted : public EventArgs {
    LOOM_EVENT_CLASS(13002, L"on_listctrl_del_item")
    using EventArgs::EventArgs;
    int row_ = -1;
    LPARAM data_ = 0;
};

class EventLCDbClick : public EventArgs {
    LOOM_EVENT_CLASS(13003, L"on_listctrl_item_dbclick")
    using EventArgs::EventArgs;
    int row_ = -1;
};

}  // namespace LOOM
