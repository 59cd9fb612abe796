// A test container with a timeline: windows register their animation handlers with it, and a
// test advances the virtual time tick by tick (10 ms each), as the host's timer would.
#pragma once

#include <algorithm>
#include <vector>

#include "test_container.h"

namespace control_test {

class TimelineContainer : public window_test::TestContainer {
public:
    using TestContainer::TestContainer;

    BOOL AddTimelineHandler(LOOM::ITimelineHandler* handler) override {
        if (!handler || Has(handler)) return FALSE;
        handlers_.push_back(handler);
        return TRUE;
    }
    BOOL RemoveTimelineHandler(LOOM::ITimelineHandler* handler) override {
        auto it = std::find(handlers_.begin(), handlers_.end(), handler);
        if (it == handlers_.end()) return FALSE;
        handlers_.erase(it);
        return TRUE;
    }
    bool Has(LOOM::ITimelineHandler* handler) const {
        return std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end();
    }
    size_t HandlerCount() const { return handlers_.size(); }
    // Rectangles invalidated so far.
    int Invalidations() const { return invalidations_; }
    void InvalidateArea(const RECT* rect) override {
        ++invalidations_;
        TestContainer::InvalidateArea(rect);
    }

    // Runs n ticks; handlers may add or remove themselves while ticking.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            std::vector<LOOM::ITimelineHandler*> now = handlers_;
            for (LOOM::ITimelineHandler* handler : now) {
                if (Has(handler)) handler->OnTimelineTick();
            }
        }
    }

private:
    std::vector<LOOM::ITimelineHandler*> handlers_;
    int invalidations_ = 0;
};

}  // namespace control_test
