/*
 * Holds the events of an object by id and calls their subscribers when one is raised. Raise finds
 * the event by the id in its arguments and does nothing while the set is muted or when the id is
 * not registered. An event also carries a script handler text, which is reached by name.
 */
#include "SEventSet.h"

namespace LOOM {

SEvent::SEvent(int id, const wchar_t* name) : id_(id), name_(name) {}

bool SEvent::AddSubscriber(const ISlotFunctor& slot) {
    for (const auto& subscriber : subscribers_) {
        // An equal slot is refused, so a handler subscribed twice is called once per event. The
        // event stores its own clone and the caller keeps the slot.
        if (subscriber->Equal(slot)) return false;
    }
    std::unique_ptr<ISlotFunctor> clone(slot.Clone());
    if (!clone) return false;
    subscribers_.push_back(std::move(clone));
    return true;
}

void SEvent::CallSubscribers(EventArgs* args) {
    // Indexed, not by pointer: a subscriber may subscribe another one (appended, not called now).
    for (int i = GetSubscriberCount() - 1; i >= 0; --i) {
        if (!subscribers_[i]->Invoke(args)) continue;
        ++args->handled_;
        // The newest subscriber runs first. With A, B and C added in that order, a C that handles
        // the event and clears bubbleUp_ keeps B and A from being called; one whose Invoke returns
        // false stops nothing.
        if (!args->bubbleUp_) break;
    }
}

void SEventSet::RegisterEvent(int id, const wchar_t* name) {
    // The first registration of an id wins, and its name stays.
    if (GetEventObject(id)) return;
    events_.push_back(std::make_unique<SEvent>(id, name));
}

bool SEventSet::SubscribeEvent(int id, const ISlotFunctor& slot) {
    SEvent* event = GetEventObject(id);
    return event && event->AddSubscriber(slot);
}

void SEventSet::Raise(EventArgs* args) {
    if (!args || muted_) return;
    if (SEvent* event = GetEventObject(args->GetID())) event->CallSubscribers(args);
}

TStringT<char> SEventSet::ScriptHandlerOf(const wchar_t* name) const {
    SEvent* event = FindByName(name);
    return event ? event->GetScriptHandler() : TStringT<char>();
}

bool SEventSet::AttachScriptHandler(const wchar_t* name, const TStringT<char>& handler) {
    SEvent* event = FindByName(name);
    if (!event) return false;
    event->SetScriptHandler(handler);
    return true;
}

void SEventSet::ClearEvents() {
    events_.clear();
}

SEvent* SEventSet::GetEventObject(int id) const {
    for (const auto& event : events_) {
        if (event->GetID() == id) return event.get();
    }
    return nullptr;
}

SEvent* SEventSet::FindByName(const wchar_t* name) const {
    if (!name) return nullptr;
    for (const auto& event : events_) {
        if (event->GetName() == name) return event.get();
    }
    return nullptr;
}

}  // namespace LOOM
