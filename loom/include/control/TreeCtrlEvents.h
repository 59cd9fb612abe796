// The events of the tree control: the selection's changing (which a subscriber may veto) and
// changed pair, an item expanded or collapsed, a check box released, and a double click.
#pragma once

#include "EventArgs.h"
#include "CSTree.h"

namespace LOOM {

class EventTCSelChanging : public EventArgs {
    LOOM_EVENT_CLASS(15000, L"on_treectrl_sel_changing")
    using EventArgs::EventArgs;
    HSTREEITEM oldSel_ = 0;
    HSTREEITEM newSel_ = 0;
    BOOL cancel_ = FALSE;
};

class EventTCSelChanged : public EventArgs {
    LOOM_EVENT_CLASS(15001, L"on_treectrl_sel_changed")
    using EventArgs::EventArgs;
    HSTREEITEM oldSel_ = 0;
    HSTREEITEM newSel_ = 0;
};

class EventTCExpand : public EventArgs {
    LOOM_EVENT_CLASS(15002, L"on_treectrl_item_expand")
    using EventArgs::EventArgs;
    HSTREEITEM item_ = 0;
    BOOL collapsed_ = FALSE;  // after the change
};

class EventTCCheckState : public EventArgs {
    LOOM_EVENT_CLASS(15003, L"on_treectrl_item_check")
    using EventArgs::EventArgs;
    HSTREEITEM item_ = 0;
    UINT buttonState_ = 0;  // the check box's button bits after the release
};

class EventTCDbClick : public EventArgs {
    LOOM_EVENT_CLASS(15004, L"on_treectrl_item_dbclick")
    using EventArgs::EventArgs;
    HSTREEITEM item_ = 0;
    BOOL cancel_ = FALSE;
};

}  // namespace LOOM
