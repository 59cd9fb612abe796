// The events of the list box: the selection's changing (which a subscriber may refuse) and
// changed pair, and a double click on an item.
#pragma once

#include "EventArgs.h"

namespace LOOM {

class EventLBSelChanging : public EventArgs {
    LOOM_EVENT_CLASS(12000, L"on_listbox_sel_changing")
    using EventArgs::EventArgs;
    int newSel_ = -1;
    int oldSel_ = -1;
    BOOL cancel_ = FALSE;  // a subscriber sets it to keep the old selection
};

class EventLBSelChanged : public EventArgs {
    LOOM_EVENT_CLASS(12001, L"on_listbox_sel_changed")
    using EventArgs::EventArgs;
    int newSel_ = -1;
    int oldSel_ = -1;
};

class EventLBDbClick : public EventArgs {
    LOOM_EVENT_CLASS(12002, L"on_listbox_item_dbclick")
    using EventArgs::EventArgs;
    int index_ = -1;  // the item under the cursor, -1 for none
};

}  // namespace LOOM
