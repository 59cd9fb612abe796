// The events of the header control: a click on a heading, a divider being dragged and let go,
// and a heading moved to another place.
#pragma once

#include "EventArgs.h"

namespace LOOM {

class EventHeaderClick : public EventArgs {
    LOOM_EVENT_CLASS(18000, L"on_header_click")
    using EventArgs::EventArgs;
    int item_ = -1;
};

class EventHeaderItemChanging : public EventArgs {
    LOOM_EVENT_CLASS(18001, L"on_header_item_changing")
    using EventArgs::EventArgs;
    int item_ = -1;
    int width_ = 0;  // pixels
};

class EventHeaderItemChanged : public EventArgs {
    LOOM_EVENT_CLASS(18002, L"on_header_item_changed")
    using EventArgs::EventArgs;
    int item_ = -1;
    int width_ = 0;  // pixels
};

class EventHeaderItemSwap : public EventArgs {
    LOOM_EVENT_CLASS(18003, L"on_header_item_swap")
    using EventArgs::EventArgs;
    int oldIndex_ = -1;
    int newIndex_ = -1;
};

}  // namespace LOOM
