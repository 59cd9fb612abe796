// The events of an item panel (a row of an item view): mouse presses and hover on the row,
// and the wrapper under which an event raised inside a row leaves the view.
#pragma once

#include "EventArgs.h"

namespace LOOM {

class SItemPanel;

class EventItemPanelClick : public EventArgs {
    LOOM_EVENT_CLASS(9100, L"on_itempanel_click")
    using EventArgs::EventArgs;
    WPARAM wParam_ = 0;
    LPARAM lParam_ = 0;
};

class EventItemPanelDbclick : public EventArgs {
    LOOM_EVENT_CLASS(9101, L"on_itempanel_dbclick")
    using EventArgs::EventArgs;
    WPARAM wParam_ = 0;
    LPARAM lParam_ = 0;
};

// The system's own event name is "on_itemparem_rclick"; layouts use it as it stands.
class EventItemPanelRclick : public EventArgs {
    LOOM_EVENT_CLASS(9102, L"on_itemparem_rclick")
    using EventArgs::EventArgs;
    WPARAM wParam_ = 0;
    LPARAM lParam_ = 0;
};

class EventItemPanelHover : public EventArgs {
    LOOM_EVENT_CLASS(9103, L"on_itempanel_hover")
    using EventArgs::EventArgs;
    WPARAM wParam_ = 0;
    LPARAM lParam_ = 0;
};

class EventItemPanelLeave : public EventArgs {
    LOOM_EVENT_CLASS(9104, L"on_itempanel_leave")
    using EventArgs::EventArgs;
};

// Fired from the item view: an event of a window inside one of its rows.
class EventOfPanel : public EventArgs {
    LOOM_EVENT_CLASS(10006, L"on_event_of_panel")
    using EventArgs::EventArgs;
    SItemPanel* panel_ = nullptr;
    EventArgs* origin_ = nullptr;
};

}  // namespace LOOM
