// Helpers of the list-control tests: event slots from lambdas and mouse messages.
#pragma once

#include <functional>

#include "ISlotFunctor.h"
#include "SWindow.h"

namespace lists_test {

class Slot : public LOOM::ISlotFunctor {
public:
    explicit Slot(std::function<bool(LOOM::EventArgs*)> f) : f_(std::move(f)) {}
    bool Invoke(LOOM::EventArgs* args) override { return f_(args); }
    ISlotFunctor* Clone() const override { return new Slot(*this); }
    bool Equal(const ISlotFunctor& other) const override { return &other == this; }
    int GetSlotKind() const override { return 99; }

private:
    std::function<bool(LOOM::EventArgs*)> f_;
};

// Subscribes f to the window's event id for events of class E.
template <class E>
void On(LOOM::SWindow* window, std::function<void(E*)> f) {
    window->GetEventSet()->SubscribeEvent(E::EventID, Slot([f](LOOM::EventArgs* args) {
        f(static_cast<E*>(args));
        return true;
    }));
}

void Mouse(LOOM::SWindow* window, UINT message, int x, int y, WPARAM keys = 0);

}  // namespace lists_test
