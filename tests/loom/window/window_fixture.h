// The application object every window test runs under: the GDI render factory, the program's
// own resources (the layout fixtures) and the UI definition of the fixtures.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "EventArgs.h"
#include "ISlotFunctor.h"
#include "SApplication.h"
#include "SWindow.h"
#include "test_container.h"

namespace window_test {

// The application of the test program, made once.
LOOM::SApplication* App();

// A subscriber that runs a function; equal to another only when it is the same object.
class FunctionSlot : public LOOM::ISlotFunctor {
public:
    explicit FunctionSlot(std::function<bool(LOOM::EventArgs*)> f) : f_(std::move(f)) {}
    bool Invoke(LOOM::EventArgs* args) override { return f_(args); }
    LOOM::ISlotFunctor* Clone() const override { return new FunctionSlot(*this); }
    bool Equal(const LOOM::ISlotFunctor& other) const override { return &other == this; }
    int GetSlotKind() const override { return 99; }

private:
    std::function<bool(LOOM::EventArgs*)> f_;
};

inline void Subscribe(LOOM::SWindow* window, int eventId, std::function<bool(LOOM::EventArgs*)> f) {
    window->GetEventSet()->SubscribeEvent(eventId, FunctionSlot(std::move(f)));
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(App(), nullptr); }

    // A plain window appended to a parent, placed at a rectangle.
    static LOOM::SWindow* AddChild(LOOM::SWindow* parent, const wchar_t* name, RECT rect = RECT{}) {
        auto* child = new LOOM::SWindow();
        parent->InsertChild(child);
        child->ApplyAttribute(L"name", name, TRUE);
        if (rect.right > rect.left) child->Move(&rect);
        return child;
    }
};

}  // namespace window_test
