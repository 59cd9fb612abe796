// Event arguments: the counted object a window fires, identified by an event id and name,
// and the fourteen event classes every window fires.
#pragma once

#include <cwchar>

#include "IObjRef.h"
#include "SObjectImpl.h"

namespace LOOM {

class EventArgs : public TObjRefImpl<IObjRef>, public SObjectImpl<IObject> {
public:
    // Takes the source's id and name; a null sender gives id 0 and no name.
    explicit EventArgs(IObject* sender);
    ~EventArgs() override = default;

    static const wchar_t* StaticClassTag() { return L"eventargs"; }
    BOOL IsClassName(const wchar_t* name) const override { return name && std::wcscmp(name, L"eventargs") == 0; }
    const wchar_t* GetClassTag() const override { return L"eventargs"; }

    BOOL bubbleUp_ = TRUE;  // a subscriber clears it to stop the event going further
    int handled_ = 0;       // subscribers that reported the event as handled
    int idFrom_;
    const wchar_t* nameFrom_;
    IObject* sender_;
};

}  // namespace LOOM

// Declares an event class: its tag and name are the event name, its id the event id, and its
// class-name test accepts the event name and "eventargs".
#define LOOM_EVENT_CLASS(id, name)                                                                     \
public:                                                                                                \
    enum { EventID = id };                                                                             \
    static const wchar_t* StaticClassTag() { return name; }                                            \
    BOOL IsClassName(const wchar_t* test) const override {                                             \
        return test && (std::wcscmp(test, name) == 0 || std::wcscmp(test, L"eventargs") == 0);         \
    }                                                                                                  \
    const wchar_t* GetClassTag() const override { return name; }                                       \
    const wchar_t* GetName() const override { return name; }                                           \
    int GetID() const override { return id; }

namespace LOOM {

class EventSetFocus : public EventArgs {
    LOOM_EVENT_CLASS(8100, L"on_set_focus")
    using EventArgs::EventArgs;
};

class EventKillFocus : public EventArgs {
    LOOM_EVENT_CLASS(8101, L"on_kill_focus")
    using EventArgs::EventArgs;
};

class EventSwndCreate : public EventArgs {
    LOOM_EVENT_CLASS(8102, L"on_create")
    using EventArgs::EventArgs;
};

class EventSwndDestroy : public EventArgs {
    LOOM_EVENT_CLASS(8103, L"on_destroy")
    using EventArgs::EventArgs;
};

class EventSwndSize : public EventArgs {
    LOOM_EVENT_CLASS(8104, L"on_size")
    using EventArgs::EventArgs;
    int width_ = 0;
    int height_ = 0;
};

class EventSwndVisibleChanged : public EventArgs {
    LOOM_EVENT_CLASS(8105, L"on_visible_changed")
    using EventArgs::EventArgs;
};

class EventSwndStateChanged : public EventArgs {
    LOOM_EVENT_CLASS(8106, L"on_state_changed")
    using EventArgs::EventArgs;
    DWORD oldState_ = 0;
    DWORD newState_ = 0;
};

class EventLButtonDown : public EventArgs {
    LOOM_EVENT_CLASS(8107, L"on_mouse_lbutton_down")
    using EventArgs::EventArgs;
    int x_ = 0;
    int y_ = 0;
};

class EventLButtonUp : public EventArgs {
    LOOM_EVENT_CLASS(8108, L"on_mouse_lbutton_up")
    using EventArgs::EventArgs;
    int x_ = 0;
    int y_ = 0;
};

class EventSwndUpdateTooltip : public EventArgs {
    LOOM_EVENT_CLASS(8109, L"on_update_tooltip")
    using EventArgs::EventArgs;
    TStringT<wchar_t> tipText_;
    BOOL setTip_ = FALSE;
};

class EventSwndMouseHover : public EventArgs {
    LOOM_EVENT_CLASS(9000, L"on_mouse_hover")
    using EventArgs::EventArgs;
};

class EventSwndMouseLeave : public EventArgs {
    LOOM_EVENT_CLASS(9001, L"on_mouse_leave")
    using EventArgs::EventArgs;
};

class EventCmd : public EventArgs {
    LOOM_EVENT_CLASS(10000, L"on_command")
    using EventArgs::EventArgs;
};

// The system's own event name is "on_conext_menu"; layouts and scripts use it as it stands.
class EventCtxMenu : public EventArgs {
    LOOM_EVENT_CLASS(10001, L"on_conext_menu")
    using EventArgs::EventArgs;
    int x_ = 0;
    int y_ = 0;
    BOOL cancel_ = FALSE;
};

}  // namespace LOOM
