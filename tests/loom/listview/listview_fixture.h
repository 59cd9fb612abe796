// Helpers shared by the item panel and list view tests: a subscriber that runs a function
// and the pixel of a colour as the test container's bitmap holds it.
#pragma once

#include <functional>

#include "EventArgs.h"
#include "ISlotFunctor.h"
#include "SWindow.h"

namespace listview_test {

class Slot : public LOOM::ISlotFunctor {
public:
    explicit Slot(std::function<bool(LOOM::EventArgs*)> f) : f_(std::move(f)) {}
    bool Invoke(LOOM::EventArgs* args) override { return f_(args); }
    LOOM::ISlotFunctor* Clone() const override { return new Slot(*this); }
    bool Equal(const LOOM::ISlotFunctor& other) const override { return &other == this; }
    int GetSlotKind() const override { return 99; }

private:
    std::function<bool(LOOM::EventArgs*)> f_;
};

inline void Subscribe(LOOM::SWindow* window, int eventId, std::function<bool(LOOM::EventArgs*)> f) {
    window->GetEventSet()->SubscribeEvent(eventId, Slot(std::move(f)));
}

// A colour (red in the low byte) as an opaque pixel (blue in the low byte).
inline uint32_t PixelOf(COLORREF colour) {
    return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

inline LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace listview_test
