// Subscribers of events: the slot interface and the slot that calls a member function.
#pragma once

#include <type_traits>

#include "EventArgs.h"

namespace LOOM {

struct ISlotFunctor {
    virtual ~ISlotFunctor() = default;
    // True counts the event as handled.
    virtual bool Invoke(EventArgs* args) = 0;
    virtual ISlotFunctor* Clone() const = 0;
    virtual bool Equal(const ISlotFunctor& other) const = 0;
    virtual int GetSlotKind() const = 0;
};

// Calls a member function of an object. Over EventArgs its kind is 1; over a specific event
// class it is that event's id + 2 and it only takes events of that id.
template <class T, class A = EventArgs>
class MemberFunctionSlot : public ISlotFunctor {
public:
    using MemberFunction = bool (T::*)(A*);

    MemberFunctionSlot(MemberFunction function, T* object) : function_(function), object_(object) {}

    bool Invoke(EventArgs* args) override {
        if constexpr (!std::is_same_v<A, EventArgs>) {
            if (!args || args->GetID() != eventId_) return false;
        }
        return (object_->*function_)(static_cast<A*>(args));
    }

    ISlotFunctor* Clone() const override { return new MemberFunctionSlot(function_, object_); }  // the caller owns the copy

    bool Equal(const ISlotFunctor& other) const override {
        if (other.GetSlotKind() != GetSlotKind()) return false;
        auto* same = dynamic_cast<const MemberFunctionSlot*>(&other);
        return same && same->function_ == function_ && same->object_ == object_;
    }

    int GetSlotKind() const override {
        if constexpr (std::is_same_v<A, EventArgs>) return 1;
        else return eventId_ + 2;
    }

private:
    MemberFunction function_;
    T* object_;
    int eventId_ = EventIdOf();

    static constexpr int EventIdOf() {
        if constexpr (std::is_same_v<A, EventArgs>) return 0;
        else return A::EventID;
    }
};

}  // namespace LOOM
