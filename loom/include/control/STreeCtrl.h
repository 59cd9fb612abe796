// A tree of text items with expand toggles, tri-state check boxes and icons, one item
// selected, in a scrolling view. Items come from nested "item" elements or are inserted by
// code. Every walk over the items is a loop, so any depth is safe. Each branch keeps how many
// rows it shows and how wide the widest is, brought up to date only when asked, so expanding a
// branch and finding the rows of a page cost the same however many items the tree holds.
#pragma once

#include <cstdint>
#include <memory>

#include "CSTree.h"
#include "control/SScrollView.h"

namespace LOOM {

struct TreeItem {
    TStringT<wchar_t> text;
    int image = -1;
    int selectedImage = -1;
    LPARAM data = 0;
    HSTREEITEM node = 0;
    BOOL collapsed = FALSE;
    BOOL hasChildren = FALSE;
    int level = 0;       // 0 for top-level items
    int checkState = 0;  // 0 unchecked, 1 checked, 2 partly checked
    int width = 0;       // pixels
    UINT toggleState = 0;  // button bits: 1 hover, 2 pushed
    UINT checkBoxState = 0;
    // Rows shown below this item when it is expanded, and the widest of them (indent
    // included); valid while not stale. A stale item's ancestors are all stale too.
    int childRows = 0;
    int childWidest = 0;
    BOOL stale = FALSE;
    // Whether every ancestor is expanded, valid while the stamp equals the control's epoch.
    BOOL shown = TRUE;
    uint64_t shownStamp = 0;
};

class STreeCtrl : public SScrollView, public CSTree<std::unique_ptr<TreeItem>> {
public:
    static const wchar_t* StaticClassTag() { return L"treectrl"; }
    // Parts of an item under a point.
    enum : int { kPartNone = 0, kPartToggle = 1, kPartCheckBox = 2 };
    // Part mask bits.
    enum : UINT { kMaskToggle = 1, kMaskCheckBox = 2, kMaskIcon = 4 };
    // Button-state bits of the toggle and the check box.
    enum : UINT { kButtonHover = 1, kButtonPushed = 2 };
    // Expand codes.
    enum : UINT { kCollapse = 1, kExpand = 2, kToggle = 3 };

    STreeCtrl();
    ~STreeCtrl() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"treectrl"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    void OnNodeFree(std::unique_ptr<TreeItem>& data) override;

    virtual BOOL LoadBranch(HSTREEITEM parent, pugi::xml_node element);
    virtual void LoadItemAttributes(pugi::xml_node element, TreeItem* item);
    virtual void UpdateItemLayout();
    virtual int CalcItemWidth(const TreeItem* item);
    virtual int GetItemWidth(const TreeItem* item) const { return item->width; }
    // The widest visible item (indent included) of the branch under node (STVI_ROOT: all).
    virtual int GetMaxItemWidth(HSTREEITEM node);
    virtual void UpdateContentWidth();
    virtual void DrawItem(IRenderTarget* target, const RECT* rect, HSTREEITEM node);
    virtual void OnInsertItem(HSTREEITEM) {}

    // Takes the record (freed with the node); null when the insert-after sibling is not a
    // child of parent.
    HSTREEITEM InsertItem(std::unique_ptr<TreeItem> item, HSTREEITEM parent, HSTREEITEM after, BOOL ensureVisible);
    HSTREEITEM InsertItem(pugi::xml_node element, HSTREEITEM parent, HSTREEITEM after, BOOL ensureVisible);
    HSTREEITEM InsertItem(const wchar_t* text, HSTREEITEM parent = STVI_ROOT, HSTREEITEM after = STVI_LAST,
                          BOOL ensureVisible = FALSE);
    // Removes an item with its branch and keeps the counts, the view and the selection right.
    BOOL DeleteItem(HSTREEITEM item);
    void RemoveAllItems();
    BOOL SelectItem(HSTREEITEM item, BOOL ensureVisible = TRUE);
    HSTREEITEM GetSelectedItem() const { return selected_; }
    BOOL Expand(HSTREEITEM item, UINT code);
    BOOL EnsureVisible(HSTREEITEM item);
    void SetCheckState(HSTREEITEM item, BOOL checked);
    int GetCheckState(HSTREEITEM item) const;
    // The item under a point (container coordinates) or 0; part and the point relative to
    // the item's rectangle when asked.
    HSTREEITEM HitTest(POINT point, int* part = nullptr, POINT* itemPoint = nullptr);
    BOOL GetItemRect(HSTREEITEM item, RECT* rect);
    void RedrawItem(HSTREEITEM item);

    const wchar_t* GetItemText(HSTREEITEM item) const;
    int GetVisibleCount() const { return visibleCount_; }
    // TRUE when every ancestor of the item is expanded.
    BOOL IsItemVisible(HSTREEITEM item) const;
    int GetContentWidth() const { return contentWidth_; }
    // The row of a visible item in depth-first order, or -1 when it is not shown.
    int GetVisibleIndex(HSTREEITEM item) const;
    // The next item shown below this one (descendants of collapsed items skipped).
    HSTREEITEM GetNextVisibleItem(HSTREEITEM item) const;
    int GetItemHeightPx() const { return itemHeight_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    TreeItem* Item(HSTREEITEM item) const {
        Node* node = ToNode(item);
        return node ? node->value.get() : nullptr;
    }
    void Paint(IRenderTarget* target);
    void UpdateViewSize();
    // The row-th visible item, or 0.
    HSTREEITEM VisibleItemAt(int row) const;
    // The branch under node (STVI_ROOT: the top level) changed: its counts and every
    // ancestor's wait for a recount.
    void MarkStale(HSTREEITEM node);
    // Recounts the stale branches under top (STVI_ROOT: everywhere), children before parents.
    void Recount(HSTREEITEM top) const;
    int RowsOf(const TreeItem* item) const { return 1 + (item->collapsed ? 0 : item->childRows); }
    int ExtentOf(const TreeItem* item) const { return indent_ * item->level + GetItemWidth(item); }
    void UpdateAncestorChecks(HSTREEITEM parent);
    void OnLButtonDown(POINT point);
    void OnLButtonUp(POINT point);
    void OnLButtonDbClick(POINT point);
    void OnRButtonDown(POINT point);
    void OnMouseMove(POINT point);
    void OnMouseLeave();
    void SetButtonState(HSTREEITEM item, int part, UINT bits, BOOL on);
    void ToggleCheck(HSTREEITEM item);
    void PartRect(int part, RECT* rect) const;

    HSTREEITEM selected_ = 0;
    HSTREEITEM hovered_ = 0;
    HSTREEITEM pressed_ = 0;
    int visibleCount_ = 0;
    int contentWidth_ = 0;
    UINT partMask_ = 0;
    int contentOffset_ = 0;
    RECT toggleRect_{};
    RECT checkRect_{};
    RECT iconRect_{};
    int hoverPart_ = kPartNone;
    int pushPart_ = kPartNone;
    int itemHeight_ = 20;
    int indent_ = 16;
    int itemMargin_ = 4;
    int checkBox_ = 0;
    int rightClickSel_ = 0;
    ISkinObj* itemBkgndSkin_ = nullptr;  // skins are owned by the skin pools
    ISkinObj* itemSelSkin_ = nullptr;
    ISkinObj* iconSkin_ = nullptr;
    ISkinObj* toggleSkin_ = nullptr;
    ISkinObj* checkSkin_ = nullptr;
    COLORREF colorItemBkgnd_ = 0xFFFFFFFF;
    COLORREF colorItemSelBkgnd_ = 0xFF880000;
    COLORREF colorItemText_ = 0xFF000000;
    COLORREF colorItemSelText_ = 0xFFFFFFFF;
    SRefPtr<IRenderTarget> measure_;
    // The same counts for the top level; the epoch moves on whenever a branch opens or closes.
    mutable int rootRows_ = 0;
    mutable int rootWidest_ = 0;
    mutable BOOL rootStale_ = FALSE;
    uint64_t epoch_ = 1;
};

}  // namespace LOOM
