// The adapter base a concrete list adapter derives from: the observer list and the default
// answers of every optional operation, so that an adapter supplies only the item count and
// the filling of an item window.
#pragma once

#include "ILvAdapter.h"
#include "SLinkedList.h"
#include "SWindow.h"

namespace LOOM {

template <class TAdapter>
class LvAdatperImpl : public TAdapter {
public:
    LvAdatperImpl() : observers_(10) {}
    ~LvAdatperImpl() override {
        for (auto* node = observers_.GetHeadNode(); node; node = observers_.Next(node)) node->data_->Release();
        observers_.Clear();
    }

    void AddObserver(ILvDataSetObserver* observer) override {
        if (!observer || observers_.Find(observer)) return;
        if (observers_.AddTail(observer)) observer->AddRef();
    }

    void RemoveObserver(ILvDataSetObserver* observer) override {
        auto* node = observers_.Find(observer);
        if (!node) return;
        observers_.RemoveAt(node);
        observer->Release();
    }

    int GetTemplateIndex(int position, DWORD) override { return this->GetTemplateIndexOf(position); }
    int GetTemplateCount() override { return 1; }
    SIZE MeasureItem(int, SWindow* item, const RECT* container) override { return item->MeasureDesiredSize(container); }
    BOOL HasItems() override { return this->GetCount() > 0; }
    ULONG_PTR GetItemUserData(int) override { return 0; }
    TStringT<wchar_t> GetItemText(int) override { return TStringT<wchar_t>(); }
    void OnTemplateSet(pugi::xml_node) override {}
    int MapItemPosition(int position) override { return position; }
    int GetTemplateIndexOf(int) override { return 0; }

protected:
    SLinkedList<ILvDataSetObserver*> observers_;
};

}  // namespace LOOM
