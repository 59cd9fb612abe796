// The tree adapter a tree view shows: it knows the items (opaque handles), their parents,
// children, siblings and expansion, keeps a few integers per item for the view's geometry, and
// fills item windows. The observer is how a tree view hears that a branch changed.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include "CSTree.h"
#include "IObjRef.h"

namespace LOOM {

class SWindow;

// Expansion codes of ExpandItem.
enum : UINT { TVC_COLLAPSE = 1, TVC_EXPAND = 2, TVC_TOGGLE = 3 };

struct ITvDataSetObserver : public IObjRef {
    virtual void BranchChanged(HSTREEITEM item) = 0;
    virtual void BranchInvalidated(HSTREEITEM item) = 0;
    virtual void BranchExpandChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded) = 0;
    virtual ~ITvDataSetObserver() = default;
};

struct ITreeAdapter : public IObjRef {
    virtual void AddObserver(ITvDataSetObserver* observer) = 0;
    virtual void RemoveObserver(ITvDataSetObserver* observer) = 0;
    // Integers kept per item (the root, STVI_ROOT, included) for the view.
    virtual int GetItemData(HSTREEITEM item, int index) const = 0;
    virtual void SetItemData(HSTREEITEM item, int index, int value) = 0;
    virtual HSTREEITEM GetParentItem(HSTREEITEM item) const = 0;  // STVI_ROOT for top-level items
    virtual HSTREEITEM GetFirstChildItem(HSTREEITEM item) const = 0;
    virtual HSTREEITEM GetLastChildItem(HSTREEITEM item) const = 0;
    virtual HSTREEITEM GetPrevSiblingItem(HSTREEITEM item) const = 0;
    virtual HSTREEITEM GetNextSiblingItem(HSTREEITEM item) const = 0;
    virtual BOOL HasChildren(HSTREEITEM item) const = 0;
    // Every ancestor expanded.
    virtual BOOL IsItemVisible(HSTREEITEM item) const = 0;
    virtual HSTREEITEM GetFirstVisibleItem() const = 0;
    virtual HSTREEITEM GetLastVisibleItem() const = 0;
    virtual HSTREEITEM GetPrevVisibleItem(HSTREEITEM item) const = 0;
    virtual HSTREEITEM GetNextVisibleItem(HSTREEITEM item) const = 0;
    virtual void ExpandItem(HSTREEITEM item, UINT code) = 0;
    virtual BOOL IsItemExpanded(HSTREEITEM item) const = 0;
    virtual void SetItemExpanded(HSTREEITEM item, BOOL expanded) = 0;
    virtual void GetView(HSTREEITEM item, SWindow* row, pugi::xml_node itemTemplate) = 0;
    virtual int GetTemplateIndex(HSTREEITEM item) const = 0;
    virtual int GetTemplateCount() const = 0;
    virtual SIZE MeasureItem(HSTREEITEM item, SWindow* row, const RECT* container) = 0;
    // TRUE: rows are as wide as the view and there is no horizontal scrolling.
    virtual BOOL IsWidthMatchingView() const = 0;
    virtual ~ITreeAdapter() = default;
};

}  // namespace LOOM
