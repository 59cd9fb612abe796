// The adapter the list view tests use: rows built from the template on first use, a text per
// position, and a record of what the view asked.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LvAdatperImpl.h"
#include "SWindow.h"

namespace listview_test {

// Feeds a list view with numbered rows and records what the view does with them. GetView and
// GetTemplateIndex log each call before acting on it, and the public counters and function fields
// let a test read the log or change the answers between calls. A row's windows are built once and
// then only relabelled, so built and destroyed can be compared to see how rows are reused.
class RowAdapter : public LOOM::LvAdatperImpl<LOOM::TObjRefImpl<LOOM::ILvAdapter>> {
public:
    explicit RowAdapter(int count) : count(count) {}

    int GetCount() override { return count; }
    void GetView(int position, LOOM::SWindow* item, pugi::xml_node itemTemplate) override {
        filled.emplace_back(position, item);
        // A row without children is new. Subscribing inside this branch keeps a reused row from
        // being counted more than once when it goes.
        if (item->GetChildCount() == 0) {
            item->LoadXml(itemTemplate);
            ++built;
            item->GetEventSet()->SubscribeEvent(8103, destroyCounter_);
        }
        if (LOOM::SWindow* label = item->FindChildByName(L"label")) {
            label->SetWindowText(std::to_wstring(position).c_str());
        }
    }
    int GetTemplateIndex(int position, DWORD state) override {
        asked.emplace_back(position, state);
        return templateOf ? templateOf(position, state) : 0;
    }
    int GetTemplateCount() override { return templates; }
    SIZE MeasureItem(int position, LOOM::SWindow* item, const RECT* container) override {
        // Only the height is replaced by heightOf; the width stays that of the container.
        if (!heightOf) return LvAdatperImpl::MeasureItem(position, item, container);
        return SIZE{container->right - container->left, heightOf(position)};
    }
    int ObserverCount() const { return observers_.GetCount(); }
    void NotifyChanged() {
        // The node is used again after the callback, so an observer must stay registered while it
        // is being called.
        for (auto* node = observers_.GetHeadNode(); node; node = observers_.Next(node)) node->data_->OnDataChanged();
    }
    void NotifyInvalidated() {
        for (auto* node = observers_.GetHeadNode(); node; node = observers_.Next(node)) node->data_->OnDataInvalidated();
    }

    int count;
    int templates = 1;
    int built = 0;      // rows built from the template
    int destroyed = 0;  // rows whose windows went
    // Window pointers are borrowed and may outlive their rows; a position appears again each time
    // it is refilled.
    std::vector<std::pair<int, LOOM::SWindow*>> filled;
    std::vector<std::pair<int, DWORD>> asked;
    std::function<int(int, DWORD)> templateOf;
    std::function<int(int)> heightOf;

private:
    class DestroyCounter : public LOOM::ISlotFunctor {
    public:
        explicit DestroyCounter(int* counter) : counter_(counter) {}
        bool Invoke(LOOM::EventArgs*) override {
            ++*counter_;
            return false;
        }
        // Copies share the one counter, so every subscribed row adds to the same total.
        LOOM::ISlotFunctor* Clone() const override { return new DestroyCounter(counter_); }
        bool Equal(const LOOM::ISlotFunctor& other) const override {
            auto* same = dynamic_cast<const DestroyCounter*>(&other);
            return same && same->counter_ == counter_;
        }
        int GetSlotKind() const override { return 98; }

    private:
        int* counter_;
    };
    // Points into this adapter, which therefore has to outlive the subscribed rows.
    DestroyCounter destroyCounter_{&destroyed};
};

}  // namespace listview_test
