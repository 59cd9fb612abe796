// The events of the scroll containers and the scroll bar: a scroll view's origin and size
// changes, and every position change a scroll view or scroll bar makes.
#pragma once

#include "EventArgs.h"

namespace LOOM {

class EventScrollViewOriginChanged : public EventArgs {
    LOOM_EVENT_CLASS(10002, L"on_scrollview_origin_changed")
    using EventArgs::EventArgs;
    int oldX_ = 0;
    int oldY_ = 0;
    int newX_ = 0;
    int newY_ = 0;
};

class EventScrollViewSizeChanged : public EventArgs {
    LOOM_EVENT_CLASS(10003, L"on_scrollview_size_changed")
    using EventArgs::EventArgs;
    int oldWidth_ = 0;
    int oldHeight_ = 0;
    int newWidth_ = 0;
    int newHeight_ = 0;
};

class EventScroll : public EventArgs {
    LOOM_EVENT_CLASS(10004, L"on_scroll")
    using EventArgs::EventArgs;
    int code_ = 0;       // SB_LINEUP ... SB_BOTTOM
    int position_ = 0;
    BOOL vertical_ = FALSE;
};

}  // namespace LOOM
