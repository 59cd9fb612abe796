// A tree adapter for the tests: items with a text and an expansion flag held in the framework's
// tree, the per-item integers beside them, and observers told about expansion changes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "CSTree.h"
#include "SWindow.h"
#include "control/ITreeAdapter.h"

namespace lists_test {

// Top-level items have no parent node in the tree, and the root itself has no node at all, so
// methods taking an item handle STVI_ROOT separately where it can occur. What counts as visible is
// worked out from the expansion flags on each call, never cached.
class TestTreeAdapter : public LOOM::TObjRefImpl<LOOM::ITreeAdapter> {
public:
    struct Info {
        std::wstring text;
        bool expanded = true;
        int data[6] = {};
    };
    using H = LOOM::HSTREEITEM;

    // Appends after the parent's existing children and tells no observer, so a view or locator
    // attached earlier does not learn of the new item from here.
    H Add(const wchar_t* text, H parent = LOOM::STVI_ROOT, bool expanded = true) {
        return tree_.InsertItem(Info{text, expanded, {}}, parent, LOOM::STVI_LAST);
    }
    const std::wstring& Text(H item) const { return tree_.GetItemRef(item).text; }
    // Returns the first match in tree order, or 0 if there is none, so tests need distinct texts.
    H Find(const wchar_t* text) const {
        for (H item = tree_.GetRootItem(); item; item = tree_.GetNextItem(item)) {
            if (tree_.GetItemRef(item).text == text) return item;
        }
        return 0;
    }
    int templateCount = 1;
    std::vector<H> filled;  // items GetView was asked for, in order

    // The list holds one reference per registration, given back by RemoveObserver or the
    // destructor.
    void AddObserver(LOOM::ITvDataSetObserver* observer) override {
        observer->AddRef();
        observers_.push_back(observer);
    }
    void RemoveObserver(LOOM::ITvDataSetObserver* observer) override {
        for (size_t i = 0; i < observers_.size(); ++i) {
            if (observers_[i] != observer) continue;
            observers_.erase(observers_.begin() + static_cast<long>(i));
            observer->Release();
            return;
        }
    }
    ~TestTreeAdapter() override {
        for (auto* observer : observers_) observer->Release();
    }
    int GetItemData(H item, int index) const override {
        return item == LOOM::STVI_ROOT ? root_[index] : tree_.GetItemRef(item).data[index];
    }
    void SetItemData(H item, int index, int value) override {
        (item == LOOM::STVI_ROOT ? root_[index] : tree_.GetItemRef(item).data[index]) = value;
    }
    H GetParentItem(H item) const override {
        // A parent of 0 ends upward walks at the root; top-level items, for which the tree gives
        // 0, report STVI_ROOT instead.
        if (item == LOOM::STVI_ROOT) return 0;
        H parent = tree_.GetParentItem(item);
        return parent ? parent : LOOM::STVI_ROOT;
    }
    H GetFirstChildItem(H item) const override { return tree_.GetChildItem(item, TRUE); }
    H GetLastChildItem(H item) const override { return tree_.GetChildItem(item, FALSE); }
    H GetPrevSiblingItem(H item) const override { return tree_.GetPrevSiblingItem(item); }
    H GetNextSiblingItem(H item) const override { return tree_.GetNextSiblingItem(item); }
    BOOL HasChildren(H item) const override { return GetFirstChildItem(item) != 0; }
    BOOL IsItemVisible(H item) const override {
        // Only ancestors count: a collapsed A2 hides A21 but stays visible itself.
        for (H up = GetParentItem(item); up && up != LOOM::STVI_ROOT; up = GetParentItem(up)) {
            if (!IsItemExpanded(up)) return FALSE;
        }
        return TRUE;
    }
    H GetFirstVisibleItem() const override { return tree_.GetRootItem(); }
    H GetLastVisibleItem() const override { return 0; }
    H GetPrevVisibleItem(H item) const override {
        H prev = tree_.GetPrevSiblingItem(item);
        // A first child is preceded by its parent. Otherwise the row above is the previous
        // sibling's last expanded descendant: with A{A1, A2{A21, A22}}, B, that is A22 for B, or
        // A2 once A2 is collapsed.
        if (!prev) {
            H parent = GetParentItem(item);
            return parent == LOOM::STVI_ROOT ? 0 : parent;
        }
        while (IsItemExpanded(prev) && tree_.GetChildItem(prev, FALSE)) prev = tree_.GetChildItem(prev, FALSE);
        return prev;
    }
    H GetNextVisibleItem(H item) const override {
        if (IsItemExpanded(item) && tree_.GetChildItem(item)) return tree_.GetChildItem(item);
        return tree_.GetNextItemSkippingChildren(item);
    }
    void ExpandItem(H item, UINT code) override {
        bool was = tree_.GetItemRef(item).expanded;
        // Codes other than expand and collapse toggle the flag.
        bool now = code == LOOM::TVC_EXPAND ? true : code == LOOM::TVC_COLLAPSE ? false : !was;
        // Unchanged items and leaves return early, so observers hear only of real changes.
        if (was == now || !HasChildren(item)) return;
        // The flag is set before the notification so that observers querying the adapter see the
        // new state.
        tree_.GetItemRef(item).expanded = now;
        for (auto* observer : observers_) observer->BranchExpandChanged(item, was, now);
    }
    BOOL IsItemExpanded(H item) const override { return item == LOOM::STVI_ROOT || tree_.GetItemRef(item).expanded; }
    // Notifies nobody, unlike ExpandItem; the caller must pass the change on, as the locator
    // test's Fixture does.
    void SetItemExpanded(H item, BOOL expanded) override { tree_.GetItemRef(item).expanded = expanded != FALSE; }
    void GetView(H item, LOOM::SWindow* row, pugi::xml_node itemTemplate) override {
        filled.push_back(item);
        // A row is built from the template only while it has no children; a reused panel keeps
        // them and just gets the new item's text below.
        if (row->GetChildCount() == 0 && itemTemplate) {
            for (pugi::xml_attribute a = itemTemplate.first_attribute(); a; a = a.next_attribute()) {
                // Widens char by char, which is correct for ASCII names and values only.
                std::wstring name(a.name(), a.name() + std::strlen(a.name()));
                std::wstring value(a.value(), a.value() + std::strlen(a.value()));
                row->ApplyAttribute(name.c_str(), value.c_str(), TRUE);
            }
            row->CreateChildrenFromXml(itemTemplate);
        }
        if (LOOM::SWindow* label = row->FindChildByName(L"label")) label->SetWindowText(Text(item).c_str());
    }
    int GetTemplateIndex(H) const override { return 0; }
    int GetTemplateCount() const override { return templateCount; }
    // Each row is 20 high and as wide as the container, so a 100-high view shows five.
    SIZE MeasureItem(H, LOOM::SWindow*, const RECT* container) override {
        return SIZE{container->right - container->left, 20};
    }
    BOOL IsWidthMatchingView() const override { return TRUE; }

private:
    LOOM::CSTree<Info> tree_;
    int root_[6] = {};
    std::vector<LOOM::ITvDataSetObserver*> observers_;
};

}  // namespace lists_test
