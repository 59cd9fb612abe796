#include "SEventSet.h"

#include <memory>

namespace LOOM {

SEvent::SEvent(int id, const wchar_t* name) : id_(id), name_(name) {}

SEvent::~SEvent() {
    for (int i = 0; i < subscribers_.GetCount(); ++i) delete subscribers_[i];
}

bool SEvent::AddSubscriber(const ISlotFunctor& slot) {
    for (int i = 0; i < subscribers_.GetCount(); ++i) {
        if (subscribers_[i]->Equal(slot)) return false;
    }
    std::unique_ptr<ISlotFunctor> clone(slot.Clone());
    if (!clone || subscribers_.Add(clone.get()) < 0) return false;
    clone.release();
    return true;
}

void SEvent::CallSubscribers(EventArgs* args) {
    // Indexed, not by pointer: a subscriber may subscribe another one (appended, not called now).
    for (int i = subscribers_.GetCount() - 1; i >= 0; --i) {
        if (!subscribers_[i]->Invoke(args)) continue;
        ++args->handled_;
        if (!args->bubbleUp_) break;
    }
}

void SEventSet::RegisterEvent(int id, const wchar_t* name) {
    if (GetEventObject(id)) return;
    auto event = std::make_unique<SEvent>(id, name);
    if (events_.Add(event.get()) >= 0) event.release();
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
    for (int i = 0; i < events_.GetCount(); ++i) delete events_[i];
    events_.RemoveAll();
}

SEvent* SEventSet::GetEventObject(int id) const {
    for (int i = 0; i < events_.GetCount(); ++i) {
        if (events_[i]->GetID() == id) return events_[i];
    }
    return nullptr;
}

SEvent* SEventSet::FindByName(const wchar_t* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < events_.GetCount(); ++i) {
        if (events_[i]->GetName() == name) return events_[i];
    }
    return nullptr;
}

}  // namespace LOOM
