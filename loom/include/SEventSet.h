// The table of events a window can fire, each with its subscribers (newest called first).
#pragma once

#include <memory>
#include <vector>

#include "ISlotFunctor.h"
#include "TStringT.h"

namespace LOOM {

class SEvent {
public:
    SEvent(int id, const wchar_t* name);

    SEvent(const SEvent&) = delete;
    SEvent& operator=(const SEvent&) = delete;

    int GetID() const { return id_; }
    const TStringT<wchar_t>& GetName() const { return name_; }
    const TStringT<char>& GetScriptHandler() const { return scriptHandler_; }
    void SetScriptHandler(const TStringT<char>& handler) { scriptHandler_ = handler; }
    int GetSubscriberCount() const { return static_cast<int>(subscribers_.size()); }

    // Stores a clone of the slot; false when an equal slot is already subscribed.
    bool AddSubscriber(const ISlotFunctor& slot);
    // Calls the subscribers from the newest to the oldest; a handling subscriber that cleared
    // bubble-up stops the walk.
    void CallSubscribers(EventArgs* args);

private:
    int id_;
    TStringT<wchar_t> name_;
    TStringT<char> scriptHandler_;
    std::vector<std::unique_ptr<ISlotFunctor>> subscribers_;
};

class SEventSet {
public:
    SEventSet() = default;
    ~SEventSet() { ClearEvents(); }

    SEventSet(const SEventSet&) = delete;
    SEventSet& operator=(const SEventSet&) = delete;

    // Appends an event unless one with that id is registered.
    void RegisterEvent(int id, const wchar_t* name);
    // False when no event has the id or the same slot is already subscribed.
    bool SubscribeEvent(int id, const ISlotFunctor& slot);
    // Calls the subscribers of the event whose id is the arguments' id, unless muted.
    void Raise(EventArgs* args);
    // The script handler of the first event with exactly that name; empty when none.
    TStringT<char> ScriptHandlerOf(const wchar_t* name) const;
    bool AttachScriptHandler(const wchar_t* name, const TStringT<char>& handler);
    void ClearEvents();

    SEvent* GetEventObject(int id) const;
    int GetEventCount() const { return static_cast<int>(events_.size()); }
    bool IsMuted() const { return muted_ != 0; }
    void SetMuted(bool muted) { muted_ = muted ? 1 : 0; }

private:
    SEvent* FindByName(const wchar_t* name) const;

    std::vector<std::unique_ptr<SEvent>> events_;
    BYTE muted_ = 0;
};

}  // namespace LOOM
